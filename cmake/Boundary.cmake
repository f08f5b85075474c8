# The platform boundary: portable core libraries may use the C and C++ standard
# libraries, libjpeg and platform/winapi.h, and nothing else of the system.
# Two guards: poisoned headers ahead of the system's on the include path (they
# catch indirect includes through third-party headers), and a scan of the
# core's own sources for direct includes of system headers that the standard
# library itself pulls in (unistd.h, pthread.h, ...), which cannot be poisoned.

set(VELLUMINE_FORBIDDEN_DIR ${CMAKE_CURRENT_LIST_DIR}/forbidden)
set(VELLUMINE_BOUNDARY_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/CheckBoundary.cmake)

function(vellumine_core_library name)
    add_library(${name} STATIC ${ARGN})
    target_include_directories(${name} BEFORE PRIVATE ${VELLUMINE_FORBIDDEN_DIR})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    set(sources)
    foreach(source IN LISTS ARGN)
        get_filename_component(absolute ${source} ABSOLUTE)
        list(APPEND sources ${absolute})
    endforeach()
    file(GLOB headers ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    list(APPEND sources ${headers})
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}.boundary)
    add_custom_command(
        OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} "-DFILES=${sources}" -DSTAMP=${stamp} -P ${VELLUMINE_BOUNDARY_SCRIPT}
        DEPENDS ${sources} ${VELLUMINE_BOUNDARY_SCRIPT}
        COMMENT "Checking that ${name} stays inside the platform boundary"
        VERBATIM)
    add_custom_target(${name}_boundary DEPENDS ${stamp})
    add_dependencies(${name} ${name}_boundary)
endfunction()
