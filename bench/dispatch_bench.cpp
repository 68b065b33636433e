// Dispatch of one sentence of each kind through quendal's receiver dispatcher: splitting,
// keyword routing and the real handler (decoding into the receiver state; no screen in front).
#include <benchmark/benchmark.h>

#include <string_view>

#include "pc/machine.h"
#include "quendal/receiver/receiver.h"

namespace {

// One sentence per kind, as the simulated receiver sends them.
struct Sample {
    // Serves only as the label in the results; routing goes by the text in `line`.
    const char* kind;
    std::string_view line;
};
// A row's position is the benchmark's argument, so a row can go in at any place, but the numbers
// of those after it then shift. The lines carry no line end.
constexpr Sample kSentences[] = {
    {"ALTI", "$PKVR,ALTI,0,545.400"},
    {"COMMNT", "$PKVR,COMMNT,0,1,CONFIG PALMTOP QUENDAL2"},
    {"CHN", "$PKVR,CHN,3,17,41.5,122.0,1,4,44"},
    {"DGPDAT", "$PKVR,DGPDAT,1,A"},
    {"DGPS MODE", "$PKVR,DGPS,MODE,1,N"},
    {"DGPS STATION", "$PKVR,DGPS,STATION, 5,ZELN,4716.00000,N,129.00000,W,UHF,444.5500,,,,4800,GN"},
    {"FIXMOD", "$PKVR,FIXMOD,3,1,0"},
    {"GGA", "$GPGGA,123519.00,4807.0380,N,01131.0000,E,2,08,1.2,545.4,M,47.9,M,3.0,0005"},
    {"GPSDAT", "$PKVR,GPSDAT,1,A"},
    {"ZDA", "$GPZDA,123519.00,22,12,2026,0,0"},
    {"IDENT", "$PKVR,IDENT,3,1,CM08,V1"},
    {"LGP", "$PKVR,LGP,48.117300000,11.516700000,545.400,0.012,0.015,0.030"},
    {"OPTION", "$PKVR,OPTION,3,DGPS,1"},
    {"OUTMES", "$PKVR,OUTMES,3,A,1,10"},
    {"PRANGE", "$PKVR,PRANGE,1,N"},
    {"PREFLL", "$PKVR,PREFLL,0,4807.038000,N,01131.000000,E,545.400"},
    {"SPA", "$PKVR,SPA,48.117700000,11.517400000,545.400,0.010,5"},
    {"SVDSEL", "$PKVR,SVDSEL,0"},
    {"TYP", "$PKVR,TYP,0,1"},
    {"UBS", "$PKVR,UBS,12.4,1,0,8,0,0,0,0,0,0"},
    {"UHF", "$PKVR,UHF,-95,12.1,2"},
};

void BM_Dispatch(benchmark::State& state) {
    const Sample& sample = kSentences[static_cast<std::size_t>(state.range(0))];
    const std::string_view line = sample.line;
    pc::Machine machine;
    quendal::Receiver rx(machine, 1);
    // One dispatch ahead of the timed loop shows whether the sentence has a route. Without this
    // check a misspelt keyword would be timed as splitting alone, the case BM_DispatchUnrouted
    // measures, under a handler's label.
    rx.dispatch_sentence(line);
    if (rx.last_kind() == quendal::SentenceKind::kNone) {
        state.SkipWithError("sentence not routed");
        return;
    }
    state.SetLabel(sample.kind);
    for (auto _ : state) benchmark::DoNotOptimize(rx.dispatch_sentence(line));
    // Characters of the sentence only: the ALTI line has 20, so 1000 iterations count as 20,000
    // bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * static_cast<std::int64_t>(line.size())));
}
// DenseRange includes both ends, hence the -1: 21 sentences give arguments 0 to 20, and an
// argument of 21 would index past the table.
BENCHMARK(BM_Dispatch)->DenseRange(0, static_cast<int>(std::size(kSentences)) - 1);

// A keyword no route takes: splitting alone.
void BM_DispatchUnrouted(benchmark::State& state) {
    pc::Machine machine;
    quendal::Receiver rx(machine, 1);
    for (auto _ : state) benchmark::DoNotOptimize(rx.dispatch_sentence("$PKVR,SELGEO,0,1,2,3"));
}
BENCHMARK(BM_DispatchUnrouted);

}  // namespace
