# One static library per subsystem folder, one test executable per test folder.
# Sources are gathered by folder so that a new file needs no edit here.

# EXCLUDE names files of the folder that belong to no library (a program's main).
function(tm_subsystem_library name)
    cmake_parse_arguments(ARG "" "" "DEPENDS;EXCLUDE" ${ARGN})
    file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    foreach(_excluded ${ARG_EXCLUDE})
        list(REMOVE_ITEM _sources "${CMAKE_CURRENT_SOURCE_DIR}/${_excluded}")
    endforeach()
    add_library(${name} STATIC ${_sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# tm_program(<name> MAIN <file> DEPENDS <libs...>): an executable of the system, beside the
# resources in the build tree.
function(tm_program name)
    cmake_parse_arguments(ARG "" "MAIN" "DEPENDS" ${ARGN})
    add_executable(${name} "${ARG_MAIN}")
    target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
endfunction()

# tm_test_folder(<name> DEPENDS <libs...> [SHARDS <n>]): every *.cpp of the current folder into
# tests_<name>. With SHARDS, CTest runs the binary as <n> entries <name>-<i>of<n>, each a part of
# its tests (Google Test's sharding), so that they run side by side and none nears the time-out;
# `ctest -R <name>` and `ctest -L <name>` still pick all of them.
function(tm_test_folder name)
    cmake_parse_arguments(ARG "" "SHARDS" "DEPENDS" ${ARGN})
    file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    add_executable(tests_${name} ${_sources})
    target_link_libraries(tests_${name} PRIVATE tm_testsupport ${ARG_DEPENDS})
    target_include_directories(tests_${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
    set(_environment "TM_SOURCE_DIR=${PROJECT_SOURCE_DIR};QT_QPA_PLATFORM=offscreen")
    if(NOT ARG_SHARDS OR ARG_SHARDS LESS 2)
        add_test(NAME ${name} COMMAND tests_${name})
        set_tests_properties(${name} PROPERTIES
            ENVIRONMENT "${_environment}" LABELS ${name} TIMEOUT 900)
        return()
    endif()
    math(EXPR _last "${ARG_SHARDS} - 1")
    foreach(_index RANGE ${_last})
        math(EXPR _number "${_index} + 1")
        set(_shard ${name}-${_number}of${ARG_SHARDS})
        add_test(NAME ${_shard} COMMAND tests_${name})
        set_tests_properties(${_shard} PROPERTIES
            ENVIRONMENT
            "${_environment};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${_index}"
            LABELS ${name} TIMEOUT 900)
    endforeach()
endfunction()

# Adds every listed sub-folder that has content of its own.
function(tm_add_existing_subdirectories)
    foreach(dir ${ARGN})
        if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()
