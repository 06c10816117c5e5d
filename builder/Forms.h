#pragma once

namespace builder {

class TfrmDemo;
class TfrmResize;

// The program-wide windows, created at start-up and kept until the program ends.
extern TfrmDemo* frmDemo;
extern TfrmResize* frmResize;

}  // namespace builder
