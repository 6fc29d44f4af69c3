# The program's transcript of a script: cmake -DPROGRAM= -DSCRIPT= -DTRANSCRIPT= -P
execute_process(COMMAND ${PROGRAM} INPUT_FILE ${SCRIPT} OUTPUT_FILE ${TRANSCRIPT})
