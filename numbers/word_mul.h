// The full word products live with the platform's integer helpers.
#pragma once
#include "platform/word_mul.h"
