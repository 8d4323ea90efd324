// The list of engines includes every engine's folder: allowed.
#include "multiply/a/a_stage.h"
#include "multiply/b/b_stage.h"
