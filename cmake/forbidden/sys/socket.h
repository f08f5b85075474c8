// Poisoned for the portable core: only src/platform/ may use the system.
#error "<sys/socket.h> may only be included from src/platform/"
