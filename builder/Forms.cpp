/*
 * Defines the two program-wide window pointers, each null until set.
 */
#include "Forms.h"

namespace builder {

TfrmDemo* frmDemo = nullptr;
TfrmResize* frmResize = nullptr;

}  // namespace builder
