# Helpers shared by the folders' CMakeLists.

function(qv_add_subdirectory_if_present dir)
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
        add_subdirectory(${dir})
    endif()
endfunction()

# qv_library(<target> <folder> LINKS <libs...>)
# A library made of every .cpp of one folder (not its sub-folders). Headers are included as
# "<folder>/<Name>.h" from the repository root.
function(qv_library target folder)
    cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${folder}/*.cpp")
    file(GLOB headers CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${folder}/*.h")
    if(sources)
        add_library(${target} STATIC ${sources} ${headers})
        target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}")
        target_link_libraries(${target} PUBLIC ${ARG_LINKS})
    else()
        # A folder that holds no code yet still takes part in the link graph.
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE "${CMAKE_SOURCE_DIR}")
        target_link_libraries(${target} INTERFACE ${ARG_LINKS})
    endif()
endfunction()

# The environment of every test run: a fixed locale, and the sanitizers' settings.
set(QV_TEST_ENVIRONMENT
    "LC_ALL=C.UTF-8;LANGUAGE=;ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

# qv_test(<target> <folder> LINKS <libs...> [GUI] [ONLY <names...>])
# One test program per test folder, every *Test.cpp of it (with ONLY just the <name>Test.cpp named); each
# GoogleTest case becomes a ctest entry.
function(qv_test target folder)
    cmake_parse_arguments(ARG "GUI" "" "LINKS;ONLY" ${ARGN})
    if(ARG_ONLY)
        list(TRANSFORM ARG_ONLY REPLACE "(.+)" "${CMAKE_SOURCE_DIR}/tests/${folder}/\\1Test.cpp"
             OUTPUT_VARIABLE sources)
    else()
        file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/${folder}/*Test.cpp")
    endif()
    if(NOT sources)
        return()
    endif()
    if(ARG_GUI)
        set(main_source "${CMAKE_SOURCE_DIR}/tests/fakes/GuiTestMain.cpp")
    else()
        set(main_source "${CMAKE_SOURCE_DIR}/tests/fakes/TestMain.cpp")
    endif()
    add_executable(${target} ${sources} ${main_source})
    target_link_libraries(${target} PRIVATE ${ARG_LINKS} qv_testfakes GTest::gtest GTest::gmock)
    target_compile_definitions(${target} PRIVATE QV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                                 QV_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
                                                 QV_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/tests")
    if(TARGET fake_quorvane)
        # Tests start the fake main program as a child process.
        add_dependencies(${target} fake_quorvane)
    endif()
    # A test that skips itself for want of something on the machine is listed as skipped in ctest's summary, not
    # counted as passed, so that a run on a machine that lacks a package shows what it did not test.
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${QV_TEST_ENVIRONMENT}"
                   SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
                   TIMEOUT 120)
endfunction()

# qv_screen_test(<name> <test program> <gtest filter>)
# Runs the window tests that Filter selects again on the screens that users have: 1280x800, and 2560x1600 at the
# scale 2 (the same room in logical pixels, every pixel doubled). Their screens are in tests/data/screens/.
function(qv_screen_test name target filter)
    if(NOT TARGET ${target})
        return()
    endif()
    foreach(screen IN ITEMS "1280x800/1" "2560x1600/2")
        string(REPLACE "/" ";" parts "${screen}")
        list(GET parts 0 size)
        list(GET parts 1 scale)
        add_test(NAME ${name}.Screen${size} COMMAND ${target} --gtest_filter=${filter})
        set_tests_properties(${name}.Screen${size} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_SOURCE_DIR}/tests/data/screens/${size}.json;QT_SCALE_FACTOR=${scale};${QV_TEST_ENVIRONMENT}"
            TIMEOUT 120)
    endforeach()
endfunction()

# qv_program_icon(<target> <svg file>)
# The program's icon, which its desktop entries show: copied beside the program in the build tree, and
# installed into the icon theme's folder, where foundation/ProgramPaths.h looks for it.
function(qv_program_icon target icon)
    add_custom_command(TARGET ${target} POST_BUILD
                       COMMAND ${CMAKE_COMMAND} -E copy_if_different "${icon}" "$<TARGET_FILE_DIR:${target}>/"
                       VERBATIM)
    install(FILES "${icon}" DESTINATION "${QV_INSTALL_ICON_DIR}")
    set_property(GLOBAL APPEND PROPERTY QV_PROGRAM_ICONS ${target})
endfunction()
