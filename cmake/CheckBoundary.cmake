# Fails when a core source includes a system header directly. Run as
#   cmake -DFILES="a.cpp;b.h" [-DSTAMP=file] -P CheckBoundary.cmake
set(forbidden_pattern
    "#[ \t]*include[ \t]*[<\"](unistd|pthread|sched|signal|fcntl|dirent|dlfcn|poll|termios|spawn|glob|pwd|grp|syslog|sys/[a-z_/]+|windows|winbase|winuser|wingdi|mmsystem|vfw|SDL[^>\"]*|SDL2/[^>\"]*|gtk/[^>\"]*|gdk/[^>\"]*|glib[^>\"]*|libav[a-z]*/[^>\"]*|libsw[a-z]*/[^>\"]*|X11/[^>\"]*)\\.h[>\"]")
set(bad "")
foreach(file IN LISTS FILES)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
        if(line MATCHES "${forbidden_pattern}")
            string(APPEND bad "\n  ${file}: ${line}")
        endif()
    endforeach()
endforeach()
if(bad)
    message(FATAL_ERROR "System headers outside src/platform/:${bad}")
endif()
if(STAMP)
    file(TOUCH ${STAMP})
endif()
