// Poisoned for the portable core: only src/platform/ may use the system.
#error "<SDL_mixer.h> may only be included from src/platform/"
