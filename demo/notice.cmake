# Joins the demo media's notices (PARTS, a list of files) into OUTPUT, each
# part after a rule that names where it came from.
file(WRITE ${OUTPUT} "")
foreach(part IN LISTS PARTS)
    file(READ ${part} text)
    if(NOT part MATCHES "/SOURCES$")
        file(APPEND ${OUTPUT} "\n\n==============================================================================\n${part}\n==============================================================================\n\n")
    endif()
    file(APPEND ${OUTPUT} "${text}")
endforeach()
