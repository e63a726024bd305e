// The shared nesting bound of the walks over script values and its report.
#include "core/value_depth.h"

#include "core/report_hook.h"

void ValueDepth_Report(const char* walk) { Report_Error("%s: values nested deeper than %d levels", walk, VALUE_MAX_DEPTH); }
