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

# tm_test_folder(<name> DEPENDS <libs...>): every *.cpp of the current folder into tests_<name>.
function(tm_test_folder name)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    add_executable(tests_${name} ${_sources})
    target_link_libraries(tests_${name} PRIVATE tm_testsupport ${ARG_DEPENDS})
    target_include_directories(tests_${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
    add_test(NAME ${name} COMMAND tests_${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "TM_SOURCE_DIR=${PROJECT_SOURCE_DIR};QT_QPA_PLATFORM=offscreen"
        TIMEOUT 900)
endfunction()

# Adds every listed sub-folder that has content of its own.
function(tm_add_existing_subdirectories)
    foreach(dir ${ARGN})
        if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()
