/*
 * Adapts the full-wave check to the tuning loop. The callable made here runs one geometry in its
 * numbered folder, records the outcome in the caller's OpenemsRuns, which it holds by reference
 * and which must outlive it, and converts a complete sweep.
 */
#include "tune/openems_model.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

std::string tune_run_dir(const std::string& dir, int run)
{
    return dir + "/run-" + std::to_string(run);
}

MeasuredResponse measured_response(const EmResult& result)
{
    MeasuredResponse m;
    m.s11_s21_only = true;
    for (const TwoPortPoint& p : result.sweep) {
        MeasuredPoint point;
        point.f_mhz = p.f_mhz;
        point.s11 = p.s11;
        point.s21 = p.s21;
        m.points.push_back(point);
    }
    return m;
}

FineModel openems_fine_model(OpenemsRuns& runs,
                             std::function<void(int, EmStage, const OpenemsProgress&)> progress)
{
    return [&runs, progress = std::move(progress)](const EmGeometry& g,
                                                   int run) -> std::optional<MeasuredResponse> {
        EmRequest request = runs.request;
        request.housing = g;
        request.dir = tune_run_dir(runs.request.dir, run);
        // Added before anything can fail, so a run that stops early still leaves its reason. The
        // reference holds only while nothing else grows the vector.
        EmResult& result = runs.runs.emplace_back();
        // A parent folder left by an earlier run is no failure.
        if (mkdir(runs.request.dir.c_str(), 0755) != 0 && errno != EEXIST) {
            result.failure =
                "cannot make the folder " + runs.request.dir + ": " + std::strerror(errno);
            return std::nullopt;
        }
        result = run_em_check(request, [&](EmStage stage, const OpenemsProgress& p) {
            if (progress) progress(run, stage, p);
        });
        if (!result.complete) return std::nullopt;
        return measured_response(result);
    };
}
