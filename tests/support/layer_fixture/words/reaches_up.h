// A word kernel header that includes the application: the layer check must
// refuse it (test layers_refuse_upward_include).
#pragma once
#include "app/main_menu.h"
