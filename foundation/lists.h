// The foundation's lists in one include: the pointer list with its field
// helpers, the method list, the record list with its integer and float
// forms.
#pragma once

#include "foundation/dynamic_list.h"
#include "foundation/fast_list.h"
#include "foundation/int_list.h"
#include "foundation/method_list.h"
#include "foundation/single_list.h"
#include "foundation/string_list_helpers.h"
