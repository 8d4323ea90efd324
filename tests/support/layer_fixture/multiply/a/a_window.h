// An engine's own header (test layers_refuse_engine_include).
#pragma once
struct A_Window {};
