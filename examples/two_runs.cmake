# A document protected by one run of the example host opens in a second run, through the tenant
# file the first run made; a tenant file that others may read, or that is not one, is refused.
#   cmake -DHOST=<example_host> -DDOCUMENT=<file> -DDIR=<scratch directory> -P two_runs.cmake
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
get_filename_component(name ${DOCUMENT} NAME)

function(run_host expected_status expected_text)
  execute_process(COMMAND ${HOST} ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  message("${out}${err}")
  if(NOT status EQUAL expected_status)
    message(FATAL_ERROR "example_host ${ARGN}: exit status ${status}, expected ${expected_status}")
  endif()
  string(FIND "${out}${err}" "${expected_text}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "example_host ${ARGN}: no \"${expected_text}\" in its output")
  endif()
endfunction()

run_host(0 "the document is protected"
         --tenant ${DIR}/tenant.txt protect ${DOCUMENT} ${DIR}/protected)
run_host(0 "the document is open"
         --tenant ${DIR}/tenant.txt open ${DIR}/protected/${name}.protected ${DIR}/opened)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${DOCUMENT} ${DIR}/opened/${name}.decrypted
                RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "the second run's decrypted file differs from the document")
endif()

file(CHMOD ${DIR}/tenant.txt PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
run_host(2 "others may read or write it"
         --tenant ${DIR}/tenant.txt open ${DIR}/protected/${name}.protected ${DIR}/opened)
file(WRITE ${DIR}/other.txt "not a tenant file\n")
file(CHMOD ${DIR}/other.txt PERMISSIONS OWNER_READ OWNER_WRITE)
run_host(2 "not a tenant file of this host"
         --tenant ${DIR}/other.txt open ${DIR}/protected/${name}.protected ${DIR}/opened)
