# Registering the suite's GoogleTest binaries with CTest, natively and in a
# cross build whose programs run under wine.
include_guard(GLOBAL)
include(GoogleTest)

if(CMAKE_CROSSCOMPILING)
  # Every wine start of the suite shares one prefix in the build tree, made
  # by the first test (the first start in a new prefix takes long, and two
  # at once would both try to make it).
  set(QOB_WINEPREFIX "${CMAKE_BINARY_DIR}/wine" CACHE PATH "The wine prefix the suite runs in")
  add_test(NAME QOBWinePrefix COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init)
  set_tests_properties(QOBWinePrefix PROPERTIES
    FIXTURES_SETUP QOBWine
    TIMEOUT 300
    ENVIRONMENT_MODIFICATION "WINEPREFIX=set:${QOB_WINEPREFIX};WINEDEBUG=set:-all")
endif()

# qob_emulated_test(<test>...)
# Gives tests that run a program of the cross build what wine needs, and a
# time limit (unless they have one), so that a program that hangs under wine
# fails its test instead of holding up the suite.
function(qob_emulated_test)
  if(NOT CMAKE_CROSSCOMPILING)
    return()
  endif()
  foreach(test IN LISTS ARGV)
    get_property(timeout TEST ${test} PROPERTY TIMEOUT)
    if(NOT timeout)
      set_property(TEST ${test} PROPERTY TIMEOUT 900)
    endif()
    set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED QOBWine)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT_MODIFICATION
                 "WINEPREFIX=set:${QOB_WINEPREFIX}" "WINEDEBUG=set:-all")
  endforeach()
endfunction()

# qob_discover_tests(<target> [<gtest_discover_tests options>...])
# Natively, each test case of <target> is a CTest test of its own
# (gtest_discover_tests, with the options given). In a cross build, starting
# wine costs far more than running a test case, so the whole binary is one
# CTest test, named <TEST_PREFIX><target><TEST_SUFFIX>, run with EXTRA_ARGS
# in WORKING_DIRECTORY and with the PROPERTIES given; the options that only
# shape the discovery have no use there.
function(qob_discover_tests target)
  if(NOT CMAKE_CROSSCOMPILING)
    gtest_discover_tests(${ARGV})
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_PRETTY_TYPES;NO_PRETTY_VALUES"
                        "WORKING_DIRECTORY;TEST_PREFIX;TEST_SUFFIX;TEST_LIST;DISCOVERY_TIMEOUT;XML_OUTPUT_DIR;DISCOVERY_MODE"
                        "EXTRA_ARGS;PROPERTIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "qob_discover_tests(${target}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  set(test "${arg_TEST_PREFIX}${target}${arg_TEST_SUFFIX}")
  if(arg_WORKING_DIRECTORY)
    add_test(NAME "${test}" COMMAND ${target} ${arg_EXTRA_ARGS} WORKING_DIRECTORY "${arg_WORKING_DIRECTORY}")
  else()
    add_test(NAME "${test}" COMMAND ${target} ${arg_EXTRA_ARGS})
  endif()
  if(arg_PROPERTIES)
    set_tests_properties("${test}" PROPERTIES ${arg_PROPERTIES})
  endif()
  qob_emulated_test("${test}")
endfunction()

# qob_discover_walk_tests(<target> [ODT_MODE <value>])
# Registers a test program whose tests call the library's walks (shade
# collection, root retrieval, copy roots): as it is, and once more with every
# scene of the program strict (QOB_TEST_STRICT=1, test names ending in
# ".Strict"), where each query hands out a pointer of its own. With ODT_MODE,
# each of them also runs with SHADDING_ODT_MODE set to <value> (".OdtMode",
# ".OdtMode.Strict"): the library reads the setting once, when it loads, so
# each mode is a process of its own.
function(qob_discover_walk_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ODT_MODE" "")
  # Each setting through a property of its own: a test property given here
  # holds one value.
  foreach(strict IN ITEMS "" ".Strict")
    if(strict)
      set(strictness "QOB_TEST_STRICT=1")
    else()
      set(strictness "QOB_TEST_STRICT=0")
    endif()
    qob_discover_tests(${target} DISCOVERY_MODE PRE_TEST TEST_SUFFIX "${strict}"
      PROPERTIES ENVIRONMENT "${strictness}" ENVIRONMENT_MODIFICATION "SHADDING_ODT_MODE=unset:")
    if(DEFINED arg_ODT_MODE)
      qob_discover_tests(${target} DISCOVERY_MODE PRE_TEST TEST_SUFFIX ".OdtMode${strict}"
        PROPERTIES ENVIRONMENT "${strictness}" ENVIRONMENT_MODIFICATION "SHADDING_ODT_MODE=set:${arg_ODT_MODE}")
    endif()
  endforeach()
endfunction()
