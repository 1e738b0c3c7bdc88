# Compiles the help project into a help file that comes out the same bytes in
# any folder. chmcmd writes into the folder it runs in, so it runs on a copy of
# the sources, without the context map, which chm_context_map adds afterwards.
#   cmake -DSOURCE_DIR=help -DWORK_DIR=... -DOUTPUT=... -DCHMCMD=... -DMAP_TOOL=... -P compile_help.cmake
foreach(var SOURCE_DIR WORK_DIR OUTPUT CHMCMD MAP_TOOL)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "compile_help.cmake needs -D${var}=...")
  endif()
endforeach()
set(project brimvale.hhp)
set(compiled "Brimvale System.chm")

file(REMOVE_RECURSE "${WORK_DIR}")
file(COPY "${SOURCE_DIR}/" DESTINATION "${WORK_DIR}" PATTERN tools EXCLUDE PATTERN CMakeLists.txt EXCLUDE
     PATTERN *.cmake EXCLUDE)
execute_process(COMMAND "${MAP_TOOL}" strip "${SOURCE_DIR}/${project}" "${WORK_DIR}/${project}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "chm_context_map strip failed")
endif()
execute_process(COMMAND "${CHMCMD}" ${project} WORKING_DIRECTORY "${WORK_DIR}" OUTPUT_FILE chmcmd.log ERROR_FILE chmcmd.log
                RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT EXISTS "${WORK_DIR}/${compiled}")
  file(READ "${WORK_DIR}/chmcmd.log" log)
  message(FATAL_ERROR "chmcmd failed:\n${log}")
endif()
execute_process(COMMAND "${MAP_TOOL}" add "${SOURCE_DIR}/${project}" "${WORK_DIR}/${compiled}" "${OUTPUT}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "chm_context_map add failed")
endif()
