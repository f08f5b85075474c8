# Run by CPack on the staged files before it packs them: strips the programs
# and their plugins as Debian's own packaging does (dh_strip), the compiler's
# notes included; a plugin keeps only what loading it needs (--strip-unneeded).
set(staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
file(GLOB programs "${staged}/bin/*")
foreach(program IN LISTS programs)
    execute_process(COMMAND ${CPACK_VELLUMINE_STRIP} --remove-section=.comment --remove-section=.note ${program}
                    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(GLOB_RECURSE plugins "${staged}/lib/*.so")
foreach(plugin IN LISTS plugins)
    execute_process(COMMAND ${CPACK_VELLUMINE_STRIP} --strip-unneeded --remove-section=.comment
                            --remove-section=.note ${plugin}
                    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
