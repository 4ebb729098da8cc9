# What a cross build for Windows takes from the build machine, set up once
# before the project's folders look for their packages.
#
# nlohmann-json and CLI11 are header-only, so the build machine's headers
# serve Windows as well. Their package files are found outside the cross
# root, and their targets are pointed at a mirror of just their header
# folders: the packages name /usr/include, which holds the build machine's C
# library and must not reach the cross compiler. Later find_package() calls
# reuse the package folders found here.
#
# GoogleTest is built for Windows from Debian's sources; find_package(GTest)
# is answered with the targets built from them.

set(_qob_mirror "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${_qob_mirror}")

# qob_header_only_package(<package> <target> <header folder>)
function(qob_header_only_package package target folder)
  find_package(${package} ${ARGN} CONFIG REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  get_target_property(includes ${target} INTERFACE_INCLUDE_DIRECTORIES)
  foreach(include IN LISTS includes)
    if(IS_DIRECTORY "${include}/${folder}")
      file(CREATE_LINK "${include}/${folder}" "${_qob_mirror}/${folder}" SYMBOLIC)
      set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_qob_mirror}")
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${package}: no ${folder}/ in ${includes}")
endfunction()

if(QOB_BUILD_TOOLS OR QOB_BUILD_TESTS)
  qob_header_only_package(nlohmann_json nlohmann_json::nlohmann_json nlohmann 3.10)
  qob_header_only_package(CLI11 CLI11::CLI11 CLI 2.1)
endif()

if(QOB_BUILD_TESTS)
  set(QOB_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources built for the cross target")
  set(INSTALL_GTEST OFF CACHE BOOL "Install GoogleTest with the project" FORCE)
  add_subdirectory("${QOB_GOOGLETEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
  # A config file in the redirection folder is found before any other.
  file(WRITE "${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/gtest-config.cmake"
       "# GTest::gtest, GTest::gtest_main, GTest::gmock and GTest::gmock_main come from\n"
       "# ${QOB_GOOGLETEST_SOURCE_DIR}, built with the project.\n")
  get_directory_property(_qob_gtest_version DIRECTORY "${QOB_GOOGLETEST_SOURCE_DIR}" DEFINITION GOOGLETEST_VERSION)
  file(WRITE "${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/gtest-config-version.cmake"
       "set(PACKAGE_VERSION \"${_qob_gtest_version}\")\n"
       "set(PACKAGE_VERSION_COMPATIBLE TRUE)\n")
endif()

# Windows finds a program's DLLs in the program's own folder: every DLL and
# program of the build goes into one.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
