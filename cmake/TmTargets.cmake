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

# tm_add_test_entries(<name> <binary> <label> <shards> <environment>): CTest runs the binary as
# one entry <name>, or with <shards> of 2 or more as entries <name>-<i>of<shards>, each a part of
# its tests (Google Test's sharding), so that they run side by side and none nears the time-out.
function(tm_add_test_entries name binary label shards environment)
    if(NOT shards OR shards LESS 2)
        add_test(NAME ${name} COMMAND ${binary})
        set_tests_properties(${name} PROPERTIES
            ENVIRONMENT "${environment}" LABELS ${label} TIMEOUT 900)
        return()
    endif()
    math(EXPR _last "${shards} - 1")
    foreach(_index RANGE ${_last})
        math(EXPR _number "${_index} + 1")
        set(_shard ${name}-${_number}of${shards})
        add_test(NAME ${_shard} COMMAND ${binary})
        set_tests_properties(${_shard} PROPERTIES
            ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${_index}"
            LABELS ${label} TIMEOUT 900)
    endforeach()
endfunction()

# tm_test_folder(<name> DEPENDS <libs...> [SHARDS <n>] [EXCLUDE <filter>]): every *.cpp of the
# current folder into tests_<name>, run by CTest as tm_add_test_entries runs it; `ctest -R <name>`
# and `ctest -L <name>` pick all of its entries. EXCLUDE leaves the tests of a Google Test filter
# to entries of their own.
function(tm_test_folder name)
    cmake_parse_arguments(ARG "" "SHARDS;EXCLUDE" "DEPENDS" ${ARGN})
    file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    add_executable(tests_${name} ${_sources})
    target_link_libraries(tests_${name} PRIVATE tm_testsupport ${ARG_DEPENDS})
    target_include_directories(tests_${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
    set(_environment "TM_SOURCE_DIR=${PROJECT_SOURCE_DIR};QT_QPA_PLATFORM=offscreen")
    if(ARG_EXCLUDE)
        set(_environment "${_environment};GTEST_FILTER=-${ARG_EXCLUDE}")
    endif()
    tm_add_test_entries(${name} tests_${name} ${name} "${ARG_SHARDS}" "${_environment}")
endfunction()

# Adds every listed sub-folder that has content of its own.
function(tm_add_existing_subdirectories)
    foreach(dir ${ARGN})
        if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()
