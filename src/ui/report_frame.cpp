#include "ui/report_frame.h"

// Implementation lands shortly; the header is the contract.
