#include "extract/coupling_fit.h"

CouplingFit fit_coupled_resonators(const MeasuredResponse& measured, const FitRequest& request)
{
    (void)measured;
    (void)request;
    CouplingFit fit;
    fit.reason = "the fit is not built yet";
    return fit;
}
