// An engine including its own folder from the source root: allowed.
#pragma once
#include "multiply/a/a_window.h"
