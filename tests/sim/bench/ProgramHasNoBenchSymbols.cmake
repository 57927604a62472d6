# A built program holds none of the test bench's code: no symbol of it in the program, nor any of
# the names in FORBIDDEN (e.g. the dialog's, for the console program).
# cmake -DNM=<nm> -DPROGRAM=<program.exe> [-DFORBIDDEN=<name;...>] -P ProgramHasNoBenchSymbols.cmake
execute_process(COMMAND ${NM} -C ${PROGRAM} OUTPUT_VARIABLE symbols ERROR_VARIABLE problem
                RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "cannot read the symbols of ${PROGRAM}: ${problem}")
endif()
# A program of the scan must show, or an empty symbol table (a stripped program) would pass.
if(NOT symbols MATCHES "RunDeviceScan")
    message(FATAL_ERROR "${PROGRAM} shows no symbols of its own scan; is it stripped?")
endif()
set(bench_names InMemoryConverterBench ConverterState ConverterOperation BenchSetup LoadBenchFile
                SaveBenchFile ParseBench RenderBench Latin1FromUtf8 Utf8FromLatin1
                Ft232rDefaultRecord CheckFt232rStrings ReadBoundedString WriteBoundedString
                FillRecordFromState TakeStateFromRecord CheckCallerRecord KeepFieldsOnProgram)
foreach(name IN LISTS bench_names FORBIDDEN)
    string(FIND "${symbols}" "${name}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "${PROGRAM} holds code it must not: ${name}")
    endif()
endforeach()
message(STATUS "${PROGRAM}: no test bench code, nothing forbidden")
