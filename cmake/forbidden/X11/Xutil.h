// Poisoned for the portable core: only src/platform/ may use the system.
#error "<X11/Xutil.h> may only be included from src/platform/"
