// Poisoned for the portable core: only src/platform/ may use the system.
#error "<gtk/gtk.h> may only be included from src/platform/"
