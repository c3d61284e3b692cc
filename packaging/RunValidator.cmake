# Runs a file validator and fails on its errors and warnings, and clearly
# when the validator itself is not installed (never a silent pass).
#   cmake -DTOOL=name -DPACKAGE=debian-package "-DARGS=a b c" -P RunValidator.cmake
find_program(tool_path ${TOOL} NO_CACHE)
if(NOT tool_path)
  message(FATAL_ERROR "${TOOL} is not installed: apt-get install ${PACKAGE}")
endif()
separate_arguments(args UNIX_COMMAND "${ARGS}")
execute_process(COMMAND ${tool_path} ${args}
                RESULT_VARIABLE result
                OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
message("${output}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TOOL} failed (exit ${result})")
endif()
# desktop-file-validate exits 0 after warnings; a deprecated or misspelt key
# is still something to fix.
if(output MATCHES "(^|\n)[^\n]*: (error|warning): ")
  message(FATAL_ERROR "${TOOL} reported problems")
endif()
