# Runs an ar script (MRI) that merges archives into one.
#   cmake -DAR=<ar> -DSCRIPT=<script> -P merge_archives.cmake
execute_process(COMMAND ${AR} -M INPUT_FILE ${SCRIPT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${AR} -M failed on ${SCRIPT}")
endif()
