# Shared settings for the project's targets.
#
# Each test gets a configuration folder of its own: Qt's file dialogs save their state there under
# a lock file, and tests running side by side must not wait on one another's lock.

function(tw_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(TW_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# tw_gtest(NAME SOURCES ... LIBS ...) — a GoogleTest executable registered with CTest.
function(tw_gtest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENV" ${ARGN})
    find_package(GTest REQUIRED)
    add_executable(${name} ${ARG_SOURCES})
    tw_defaults(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_FUNCTION_TIMEOUT=120000;XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/${name}.config;TW_SOURCE_DIR=${PROJECT_SOURCE_DIR};TW_BIN_DIR=${TW_BIN_DIR};${ARG_ENV}")
endfunction()

# tw_qtest(NAME SOURCES ... LIBS ...) — a QtTest executable run on the offscreen platform.
function(tw_qtest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENV" ${ARGN})
    find_package(Qt6 REQUIRED COMPONENTS Test Widgets)
    add_executable(${name} ${ARG_SOURCES})
    tw_defaults(${name})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test Qt6::Widgets)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_FUNCTION_TIMEOUT=120000;XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/${name}.config;TW_SOURCE_DIR=${PROJECT_SOURCE_DIR};TW_BIN_DIR=${TW_BIN_DIR};${ARG_ENV}")
endfunction()

# tw_add_folders(DIR ...) — adds each listed sub-folder of the current folder; a listed folder that
# is missing is an error, and so is a sub-folder with a CMakeLists.txt that is not listed.
function(tw_add_folders)
    file(GLOB present RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    foreach(file IN LISTS present)
        get_filename_component(dir ${file} DIRECTORY)
        if(NOT dir IN_LIST ARGN)
            message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${dir} is not listed")
        endif()
    endforeach()
    foreach(dir IN LISTS ARGN)
        add_subdirectory(${dir})
    endforeach()
endfunction()
