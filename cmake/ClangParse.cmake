# cmake -DCLANGXX=<clang++> -DCOMPILE_COMMANDS=<compile_commands.json> -DSOURCE=<file> -P
# Parses one source of the build with clang++ and the flags the build gives it. GCC accepts some
# code that clang reads otherwise (a declaration taken as a function declaration), and the
# program must build with both.
file(READ "${COMPILE_COMMANDS}" _json)
string(JSON _count LENGTH "${_json}")
math(EXPR _last "${_count} - 1")
foreach(_i RANGE ${_last})
    string(JSON _file GET "${_json}" ${_i} file)
    if(NOT _file STREQUAL SOURCE)
        continue()
    endif()
    string(JSON _directory GET "${_json}" ${_i} directory)
    string(JSON _command GET "${_json}" ${_i} command)
    separate_arguments(_args UNIX_COMMAND "${_command}")
    list(POP_FRONT _args) # the build's own compiler
    list(FIND _args "-o" _output)
    if(_output GREATER_EQUAL 0)
        math(EXPR _object "${_output} + 1")
        list(REMOVE_AT _args ${_output} ${_object}) # the object file: nothing is written
    endif()
    list(REMOVE_ITEM _args "-c")
    execute_process(COMMAND "${CLANGXX}" ${_args} -fsyntax-only
        WORKING_DIRECTORY "${_directory}" RESULT_VARIABLE _result ERROR_VARIABLE _errors)
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "clang++ rejects ${SOURCE}:\n${_errors}")
    endif()
    return()
endforeach()
message(FATAL_ERROR "${SOURCE} is not in ${COMPILE_COMMANDS}")
