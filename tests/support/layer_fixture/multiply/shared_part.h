// A part shared by the engines that takes its type from one engine's folder:
// the layer check must refuse it (test layers_refuse_engine_include).
#pragma once
#include "multiply/a/a_window.h"
