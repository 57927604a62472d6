# Native builds use Debian's prebuilt GoogleTest; the Windows build compiles Debian's GoogleTest
# sources with mingw, because no prebuilt Windows GoogleTest exists here.
if(WIN32)
    set(PELVARO_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the mingw build")
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(${PELVARO_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
else()
    find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# Tests that hold a lock run one after another, a chain per lock; the Wine tests of the dialog's
# prefix (wine_com_ports) are the longest chain and take most of the Windows tests' time. ctest
# starts the tests of highest COST first, so both chains start at once and each test of a chain
# is started as soon as the one before it ends, before any short test that can run anywhere.
set(PELVARO_CHAIN_COST_wine_com_ports 200)
set(PELVARO_CHAIN_COST_wine_console_prefix 100)
function(pelvaro_chain_tests lock)
    set_tests_properties(${ARGN} PROPERTIES RESOURCE_LOCK ${lock}
                                            COST ${PELVARO_CHAIN_COST_${lock}})
endfunction()

# One test executable per folder of tests; Windows test programs run under Wine, so their
# test lists are read at test time (Wine's first start would slow every build otherwise).
# RESOURCE_LOCK <name>: its tests never run beside another test holding that lock.
# PROCESSORS <n>: each of its tests takes n of ctest's slots, so fewer tests run beside it.
# FIXTURES <name>: its tests need that fixture's set-up first and its clean-up after them.
# ENVIRONMENT <NAME=value>...: set for each of its tests.
function(pelvaro_add_test_executable name)
    cmake_parse_arguments(PARSE_ARGV 1 test "" "RESOURCE_LOCK;PROCESSORS;FIXTURES" "ENVIRONMENT")
    add_executable(${name} ${test_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE GTest::gtest_main GTest::gmock)
    pelvaro_warnings(${name})
    # A test program's files are compiled together: GoogleTest, GoogleMock and the system headers
    # are then read and their templates instantiated once per program, not once per file, which
    # was most of what the test programs cost to build. Names local to a test file must
    # therefore not clash with another file's of the same program.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON)
    if(WIN32)
        # Only the test programs' own code: -Og compiles their large unity files two fifths
        # faster than -O2. The code under test, in the libraries, keeps the preset's -O2, the
        # release zip's.
        target_compile_options(${name} PRIVATE -Og)
    endif()
    set(properties TIMEOUT 300)
    if(test_RESOURCE_LOCK)
        list(APPEND properties RESOURCE_LOCK ${test_RESOURCE_LOCK}
             COST ${PELVARO_CHAIN_COST_${test_RESOURCE_LOCK}})
    endif()
    if(test_PROCESSORS)
        list(APPEND properties PROCESSORS ${test_PROCESSORS})
    endif()
    if(test_FIXTURES)
        list(APPEND properties FIXTURES_REQUIRED ${test_FIXTURES})
    endif()
    if(test_ENVIRONMENT)
        list(APPEND properties ENVIRONMENT "${test_ENVIRONMENT}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                         PROPERTIES ${properties})
endfunction()

# Wine tests that open no window (the console program, the link) run in a Wine prefix of their
# own, each starting and ending its own Wine session there: they go side by side with the tests
# that drive the dialog in the test command's prefix, and neither sees the other's COM-port links
# or programs (the one-at-a-time lock is per Wine server). They never share an X display's focus
# with a dialog, since they show nothing.
function(pelvaro_console_wine_test name)
    pelvaro_chain_tests(wine_console_prefix ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "PELVARO_WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix-console"
        ENVIRONMENT_MODIFICATION "WINEPREFIX=unset:")
endfunction()
