#pragma once
// The collection package, one header per concept: the records and the tree (records.h),
// loading a folder (load.h), canonical YAML both ways (codec.h), the writers (save.h), and
// the tree and address helpers (paths.h).

#include "core/collection/codec.h"
#include "core/collection/load.h"
#include "core/collection/paths.h"
#include "core/collection/records.h"
#include "core/collection/save.h"
