# Installing the platform and the library as a CMake package:
#
#   find_package(QOBPLMStructureBrowser 0.1 REQUIRED)
#   target_link_libraries(my_module PRIVATE QOBPLMStructureBrowser::QOBPLMStructureBrowser)
#
# Imported targets, all under the namespace QOBPLMStructureBrowser:::
#   QOBPlatform             the client platform's interfaces (and the DLL or
#                           shared library that implements them in memory)
#   QOBMemPlatform          the in-memory platform's API, to build scenes
#   QOBPLMStructureBrowser  the library
#
# Installed layout under the prefix:
#   include/QOBPlatform/             platform interfaces, QOBPlatformExport.h
#   include/QOBMemPlatform/          in-memory platform API
#   include/QOBPLMStructureBrowser/  the library's headers, its export header
#   lib/                             the two shared libraries; on Windows
#                                    their import libraries (lib*.dll.a)
#   bin/                             on Windows, the two DLLs; qob-browse
#                                    when the tools are built
#   lib/cmake/QOBPLMStructureBrowser/  the package configuration
#
# The headers are C++20 (defaulted comparisons, inline variables), so every
# target carries cxx_std_20 as a usage requirement: a consumer that sets no
# standard of its own is compiled as C++20 where it includes them.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Before 1.0 any minor version may change the binary interface; from 1.0 on,
# only a major one.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(QOB_SOVERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
  set(_qob_compatibility SameMinorVersion)
else()
  set(QOB_SOVERSION "${PROJECT_VERSION_MAJOR}")
  set(_qob_compatibility SameMajorVersion)
endif()
set_target_properties(QOBPlatform QOBPLMStructureBrowser PROPERTIES
  VERSION "${PROJECT_VERSION}"
  SOVERSION "${QOB_SOVERSION}")

target_compile_features(QOBPlatform PUBLIC cxx_std_20)
target_compile_features(QOBMemPlatform INTERFACE cxx_std_20)
target_compile_features(QOBPLMStructureBrowser PUBLIC cxx_std_20)

set(_qob_platform_includes "${CMAKE_INSTALL_INCLUDEDIR}/QOBPlatform")
set(_qob_memory_includes "${CMAKE_INSTALL_INCLUDEDIR}/QOBMemPlatform")
set(_qob_library_includes "${CMAKE_INSTALL_INCLUDEDIR}/QOBPLMStructureBrowser")
target_include_directories(QOBPlatform INTERFACE $<INSTALL_INTERFACE:${_qob_platform_includes}>)
target_include_directories(QOBMemPlatform INTERFACE $<INSTALL_INTERFACE:${_qob_memory_includes}>)
target_include_directories(QOBPLMStructureBrowser INTERFACE $<INSTALL_INTERFACE:${_qob_library_includes}>)

# A DLL is a runtime artifact and goes to bin/, where Windows looks for it
# beside the programs; its import library is an archive and goes to lib/.
install(TARGETS QOBPlatform QOBMemPlatform QOBPLMStructureBrowser
  EXPORT QOBPLMStructureBrowserTargets
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}")

install(DIRECTORY "${PROJECT_SOURCE_DIR}/platform/include/"
                  "${PROJECT_BINARY_DIR}/platform/include/"
        DESTINATION "${_qob_platform_includes}"
        FILES_MATCHING PATTERN "*.h")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/platform/memory/include/"
        DESTINATION "${_qob_memory_includes}"
        FILES_MATCHING PATTERN "*.h")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/QOBPLMStructureBrowser/include/"
                  "${PROJECT_BINARY_DIR}/QOBPLMStructureBrowser/include/"
        DESTINATION "${_qob_library_includes}"
        FILES_MATCHING PATTERN "*.h")

set(_qob_package_dir "${CMAKE_INSTALL_LIBDIR}/cmake/QOBPLMStructureBrowser")
install(EXPORT QOBPLMStructureBrowserTargets
  NAMESPACE QOBPLMStructureBrowser::
  DESTINATION "${_qob_package_dir}")
configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/QOBPLMStructureBrowserConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/QOBPLMStructureBrowserConfig.cmake"
  INSTALL_DESTINATION "${_qob_package_dir}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/QOBPLMStructureBrowserConfigVersion.cmake"
  COMPATIBILITY ${_qob_compatibility})
install(FILES "${PROJECT_BINARY_DIR}/QOBPLMStructureBrowserConfig.cmake"
              "${PROJECT_BINARY_DIR}/QOBPLMStructureBrowserConfigVersion.cmake"
        DESTINATION "${_qob_package_dir}")
