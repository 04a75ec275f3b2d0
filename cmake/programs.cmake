# How a part of the project is built: a test executable and its tests, a
# library of the companion programs, a companion program, and the npm
# packages a build step or a test needs. Every library has a test
# executable of its own: tweenoid_tests for the console tool's, which
# needs only GoogleTest and libvterm, and NAME_tests for a companion
# library NAME, its tests in tests/tools/FOLDER/ as its code is in
# tools/FOLDER/. Every companion program is made by
# tweenoid_companion_program().

# tweenoid_test_executable(NAME MAIN file [LINK target...])
# A GoogleTest executable NAME of MAIN (its main(), a path from the
# project's root) and LINK, whose tests CTest finds and runs each on its
# own; tweenoid_add_tests(TO NAME ...) gives it its test files. Does
# nothing when the tests are off.
function(tweenoid_test_executable name)
  if(NOT TWEENOID_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "MAIN" "LINK" ${ARGN})
  add_executable(${name} ${PROJECT_SOURCE_DIR}/${ARG_MAIN})
  target_link_libraries(${name} PRIVATE GTest::gtest Threads::Threads ${ARG_LINK})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()

# tweenoid_add_tests([TO target] SOURCES file... [LINK target...]
#                    [INCLUDES dir...] [DEFINITIONS NAME=VALUE...]
#                    [DEPENDS target...])
# Compiles the test files (paths from the project's root) into the test
# executable TO (tweenoid_tests unless named) with what they need: the
# libraries they test, include folders, definitions (a program's path, a
# checker's), and the targets that must be built before they run. Does
# nothing when the tests are off.
function(tweenoid_add_tests)
  cmake_parse_arguments(ARG "" "TO" "SOURCES;LINK;INCLUDES;DEFINITIONS;DEPENDS" ${ARGN})
  if(NOT ARG_TO)
    set(ARG_TO tweenoid_tests)
  endif()
  if(NOT TARGET ${ARG_TO})
    return()
  endif()
  if(ARG_SOURCES)
    list(TRANSFORM ARG_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
    target_sources(${ARG_TO} PRIVATE ${ARG_SOURCES})
  endif()
  if(ARG_LINK)
    target_link_libraries(${ARG_TO} PRIVATE ${ARG_LINK})
  endif()
  if(ARG_INCLUDES)
    target_include_directories(${ARG_TO} PRIVATE ${ARG_INCLUDES})
  endif()
  if(ARG_DEFINITIONS)
    target_compile_definitions(${ARG_TO} PRIVATE ${ARG_DEFINITIONS})
  endif()
  if(ARG_DEPENDS)
    add_dependencies(${ARG_TO} ${ARG_DEPENDS})
  endif()
endfunction()

# tweenoid_companion_tests(LIBRARY [SOURCES file...] [LINK target...]
#                          [INCLUDES dir...] [DEFINITIONS NAME=VALUE...]
#                          [PROGRAMS program...])
# The test executable LIBRARY_tests of a companion library, with its test
# files SOURCES and what they need (as tweenoid_add_tests() takes it). Its
# main() serves the import child, as the programs' does (the tests import
# mesh files in their own process too); its tests have the path of the
# console tool as TWEENOID_PROGRAM, of the sample objects as
# TWEENOID_EXAMPLES and of each companion program they run (PROGRAMS) as
# TWEENOID_<PART>_PROGRAM (tweenoid-view: TWEENOID_VIEW_PROGRAM), all
# built before they run.
function(tweenoid_companion_tests library)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;INCLUDES;DEFINITIONS;PROGRAMS" ${ARGN})
  tweenoid_test_executable(${library}_tests MAIN tests/tools/test_main.cpp
    LINK tweenoid_terminal_harness tweenoid_mesh)
  set(program_definitions "")
  foreach(program ${ARG_PROGRAMS})
    string(REGEX REPLACE "^tweenoid-" "" part ${program})
    string(TOUPPER ${part} part_upper)
    list(APPEND program_definitions TWEENOID_${part_upper}_PROGRAM="$<TARGET_FILE:${program}>")
  endforeach()
  tweenoid_add_tests(TO ${library}_tests
    SOURCES ${ARG_SOURCES}
    LINK ${library} ${ARG_LINK}
    INCLUDES ${ARG_INCLUDES}
    DEFINITIONS TWEENOID_PROGRAM="$<TARGET_FILE:tweenoid>"
      TWEENOID_EXAMPLES="${PROJECT_SOURCE_DIR}/examples" ${program_definitions} ${ARG_DEFINITIONS}
    DEPENDS tweenoid ${ARG_PROGRAMS})
endfunction()

# tweenoid_companion_library(NAME SOURCES file... [LINK target...]
#                            [PRIVATE_LINK target...] [TESTS file...]
#                            [TEST_LINK target...] [TEST_INCLUDES dir...]
#                            [TEST_DEFINITIONS NAME=VALUE...]
#                            [TEST_PROGRAMS program...])
# A library of the companion programs, from its folder under tools/: NAME
# of SOURCES, on what every companion shares (tweenoid_companion, of
# tools/companion/, on the pure library tweenoid_base) and LINK
# (PRIVATE_LINK for what its users need not see), its headers included as
# "FOLDER/NAME.h"; and its TESTS in NAME_tests, made by
# tweenoid_companion_tests() with TEST_LINK, TEST_INCLUDES,
# TEST_DEFINITIONS and TEST_PROGRAMS.
function(tweenoid_companion_library library)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;PRIVATE_LINK;TESTS;TEST_LINK;TEST_INCLUDES;TEST_DEFINITIONS;TEST_PROGRAMS" ${ARGN})
  add_library(${library} STATIC ${ARG_SOURCES})
  target_include_directories(${library} PUBLIC ${PROJECT_SOURCE_DIR}/tools)
  target_link_libraries(${library} PUBLIC tweenoid_companion ${ARG_LINK} PRIVATE ${ARG_PRIVATE_LINK})
  target_compile_definitions(${library} PRIVATE TWEENOID_VERSION="${PROJECT_VERSION}")
  tweenoid_companion_tests(${library}
    SOURCES ${ARG_TESTS}
    LINK ${ARG_TEST_LINK}
    INCLUDES ${ARG_TEST_INCLUDES}
    DEFINITIONS ${ARG_TEST_DEFINITIONS}
    PROGRAMS ${ARG_TEST_PROGRAMS})
endfunction()

# tweenoid_companion_program(NAME MAIN file SOURCES file... [LINK target...]
#                            [PRIVATE_LINK target...] [TESTS file...]
#                            [TEST_LINK target...] [TEST_INCLUDES dir...]
#                            [TEST_DEFINITIONS NAME=VALUE...]
#                            [TEST_PROGRAMS program...])
# A program beside the console tool, from its folder under tools/:
# - its library, NAME with "-" as "_" (tweenoid-view: tweenoid_view), made
#   by tweenoid_companion_library() of SOURCES, LINK and PRIVATE_LINK;
# - the program itself, of MAIN (which calls companion_main()), its
#   library and tweenoid_companion_main, installed with its manual page
#   man/NAME.1;
# - its TESTS, as tweenoid_companion_library() takes them, the program
#   itself among the TEST_PROGRAMS they run.
function(tweenoid_companion_program name)
  cmake_parse_arguments(ARG "" "MAIN"
    "SOURCES;LINK;PRIVATE_LINK;TESTS;TEST_LINK;TEST_INCLUDES;TEST_DEFINITIONS;TEST_PROGRAMS" ${ARGN})
  string(REPLACE "-" "_" library ${name})
  tweenoid_companion_library(${library}
    SOURCES ${ARG_SOURCES}
    LINK ${ARG_LINK}
    PRIVATE_LINK ${ARG_PRIVATE_LINK}
    TESTS ${ARG_TESTS}
    TEST_LINK ${ARG_TEST_LINK}
    TEST_INCLUDES ${ARG_TEST_INCLUDES}
    TEST_DEFINITIONS ${ARG_TEST_DEFINITIONS}
    TEST_PROGRAMS ${name} ${ARG_TEST_PROGRAMS})

  add_executable(${name} ${ARG_MAIN})
  target_link_libraries(${name} PRIVATE ${library} tweenoid_companion_main)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/man/${name}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

# tweenoid_npm_packages(TARGET SOURCE_DIR DEST_DIR WHAT)
# Installs the npm packages of SOURCE_DIR's package.json at the versions of
# its package-lock.json into DEST_DIR/node_modules, from npm's registry, as
# the build target TARGET; WHAT says what they are in the build's output.
# Sets TWEENOID_NPM_STAMP in the caller to the file that marks them
# installed, for build steps that use them. Needs TWEENOID_NPM (npm).
function(tweenoid_npm_packages target source_dir dest_dir what)
  set(stamp ${dest_dir}/node_modules/.package-lock.json)
  file(MAKE_DIRECTORY ${dest_dir})
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E copy ${source_dir}/package.json ${source_dir}/package-lock.json ${dest_dir}
    COMMAND ${TWEENOID_NPM} ci --no-audit --no-fund --ignore-scripts --loglevel=error
    WORKING_DIRECTORY ${dest_dir}
    DEPENDS ${source_dir}/package.json ${source_dir}/package-lock.json
    COMMENT "Installing ${what} from npm into ${dest_dir}")
  add_custom_target(${target} DEPENDS ${stamp})
  set(TWEENOID_NPM_STAMP ${stamp} PARENT_SCOPE)
endfunction()
