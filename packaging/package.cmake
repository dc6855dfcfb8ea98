# Stages the Windows files, then zips them and wraps them in the NSIS installer.
# cmake -DVERSION= -DSOURCE_DIR= -DBIN_DIR= -DWORK_DIR= -DOUT_DIR= -DMAKENSIS=
#       -DHIDAPI_LICENCE= -DRUNTIME_LICENCE= -DOBJCOPY= -P package.cmake
set(name vistrel-${VERSION})
set(stage ${WORK_DIR}/${name})
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${stage} ${OUT_DIR})

foreach(file vistrel.exe vistrel-flash.exe VistrelHelp.html)
  if(NOT EXISTS ${BIN_DIR}/${file})
    message(FATAL_ERROR "${BIN_DIR}/${file} is missing: build the program first")
  endif()
endforeach()
# The programs go without their debug sections and symbol table, which stay beside the build as
# NAME.debug; the debuglink in each program names that file, so a debugger given both reads a
# crash as before. The exports are no symbols of the table and stay.
foreach(program vistrel.exe vistrel-flash.exe)
  set(symbols ${BIN_DIR}/${program}.debug)
  execute_process(COMMAND ${OBJCOPY} --only-keep-debug ${BIN_DIR}/${program} ${symbols} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${OBJCOPY} --strip-all --add-gnu-debuglink=${symbols} ${BIN_DIR}/${program}
                          ${stage}/${program}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
# The help page comes with the shell's build, beside the program.
file(COPY ${BIN_DIR}/VistrelHelp.html DESTINATION ${stage})
set(PROJECT_VERSION ${VERSION})
configure_file(${SOURCE_DIR}/packaging/README.txt.in ${stage}/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${HIDAPI_LICENCE} ${stage}/LICENSE-hidapi.txt COPYONLY)
configure_file(${RUNTIME_LICENCE} ${stage}/LICENSE-mingw-w64.txt COPYONLY)

set(zip ${OUT_DIR}/${name}-win64.zip)
file(REMOVE ${zip})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip ${name}
                WORKING_DIRECTORY ${WORK_DIR} COMMAND_ERROR_IS_FATAL ANY)

execute_process(COMMAND ${MAKENSIS} -V2 -WX -DVERSION=${VERSION} -DSTAGE=${stage}
                        -DOUTFILE=${OUT_DIR}/${name}-setup.exe ${SOURCE_DIR}/packaging/vistrel.nsi
                COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "Packages: ${zip} and ${OUT_DIR}/${name}-setup.exe")
