// The shared error routine: raises the Failure that the program's main turns into exit status 1.
#include "imageio/error.h"

void Error(const std::string& message) { throw Failure{message}; }
