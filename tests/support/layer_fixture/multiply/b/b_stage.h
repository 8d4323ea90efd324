// One engine reaching into another engine's folder: the layer check must
// refuse it (test layers_refuse_engine_include).
#pragma once
#include "multiply/a/a_window.h"
