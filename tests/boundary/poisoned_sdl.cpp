// A core file reaching for SDL directly: must not compile.
#include <SDL2/SDL.h>
