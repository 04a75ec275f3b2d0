# How a part of the project is built: the tests of a library, a companion
# program, and the npm packages a build step or a test needs. Every test
# file is compiled into the one test executable tweenoid_tests through
# tweenoid_add_tests(); every companion program is made by
# tweenoid_companion_program().

# tweenoid_add_tests(SOURCES file... [LINK target...] [INCLUDES dir...]
#                    [DEFINITIONS NAME=VALUE...] [DEPENDS target...])
# Compiles the test files (paths from the project's root) into
# tweenoid_tests with what they need: the libraries they test, include
# folders, definitions (a program's path, a checker's), and the targets
# that must be built before they run. Does nothing when the tests are off.
function(tweenoid_add_tests)
  if(NOT TARGET tweenoid_tests)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;INCLUDES;DEFINITIONS;DEPENDS" ${ARGN})
  if(ARG_SOURCES)
    list(TRANSFORM ARG_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
    target_sources(tweenoid_tests PRIVATE ${ARG_SOURCES})
  endif()
  if(ARG_LINK)
    target_link_libraries(tweenoid_tests PRIVATE ${ARG_LINK})
  endif()
  if(ARG_INCLUDES)
    target_include_directories(tweenoid_tests PRIVATE ${ARG_INCLUDES})
  endif()
  if(ARG_DEFINITIONS)
    target_compile_definitions(tweenoid_tests PRIVATE ${ARG_DEFINITIONS})
  endif()
  if(ARG_DEPENDS)
    add_dependencies(tweenoid_tests ${ARG_DEPENDS})
  endif()
endfunction()

# tweenoid_companion_library(NAME SOURCES file... [LINK target...]
#                            [PRIVATE_LINK target...] [TESTS file...]
#                            [TEST_LINK target...] [TEST_INCLUDES dir...]
#                            [TEST_DEFINITIONS NAME=VALUE...])
# A library of the companion programs, from its folder under tools/: NAME
# of SOURCES, on what every companion shares (tweenoid_companion, of
# tools/companion/, on the pure library tweenoid_base) and LINK
# (PRIVATE_LINK for what its users need not see), its headers included as
# "FOLDER/NAME.h"; and its TESTS, with the library, TEST_LINK,
# TEST_INCLUDES and TEST_DEFINITIONS.
function(tweenoid_companion_library library)
  cmake_parse_arguments(ARG "" ""
    "SOURCES;LINK;PRIVATE_LINK;TESTS;TEST_LINK;TEST_INCLUDES;TEST_DEFINITIONS" ${ARGN})
  add_library(${library} STATIC ${ARG_SOURCES})
  target_include_directories(${library} PUBLIC ${PROJECT_SOURCE_DIR}/tools)
  target_link_libraries(${library} PUBLIC tweenoid_companion ${ARG_LINK} PRIVATE ${ARG_PRIVATE_LINK})
  target_compile_definitions(${library} PRIVATE TWEENOID_VERSION="${PROJECT_VERSION}")
  tweenoid_add_tests(SOURCES ${ARG_TESTS}
    LINK ${library} ${ARG_TEST_LINK}
    INCLUDES ${ARG_TEST_INCLUDES}
    DEFINITIONS ${ARG_TEST_DEFINITIONS})
endfunction()

# tweenoid_companion_program(NAME MAIN file SOURCES file... [LINK target...]
#                            [PRIVATE_LINK target...] [TESTS file...]
#                            [TEST_LINK target...] [TEST_INCLUDES dir...]
#                            [TEST_DEFINITIONS NAME=VALUE...])
# A program beside the console tool, from its folder under tools/:
# - its library, NAME with "-" as "_" (tweenoid-view: tweenoid_view), made
#   by tweenoid_companion_library() of SOURCES, LINK and PRIVATE_LINK;
# - the program itself, of MAIN (which calls companion_main()), its
#   library and tweenoid_companion_main, installed with its manual page
#   man/NAME.1;
# - its TESTS, as tweenoid_companion_library() takes them, with the path
#   of the built program as TWEENOID_<PART>_PROGRAM (TWEENOID_VIEW_PROGRAM).
function(tweenoid_companion_program name)
  cmake_parse_arguments(ARG "" "MAIN"
    "SOURCES;LINK;PRIVATE_LINK;TESTS;TEST_LINK;TEST_INCLUDES;TEST_DEFINITIONS" ${ARGN})
  string(REPLACE "-" "_" library ${name})
  string(REGEX REPLACE "^tweenoid-" "" part ${name})
  string(TOUPPER ${part} part_upper)

  tweenoid_companion_library(${library}
    SOURCES ${ARG_SOURCES}
    LINK ${ARG_LINK}
    PRIVATE_LINK ${ARG_PRIVATE_LINK}
    TESTS ${ARG_TESTS}
    TEST_LINK ${ARG_TEST_LINK}
    TEST_INCLUDES ${ARG_TEST_INCLUDES}
    TEST_DEFINITIONS TWEENOID_${part_upper}_PROGRAM="$<TARGET_FILE:${name}>" ${ARG_TEST_DEFINITIONS})

  add_executable(${name} ${ARG_MAIN})
  target_link_libraries(${name} PRIVATE ${library} tweenoid_companion_main)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/man/${name}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  tweenoid_add_tests(DEPENDS ${name})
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
