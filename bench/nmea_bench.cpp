// Sentences per second through the NMEA 0183 parser, fed in 4 KB chunks as
// a serial port or log reader hands them over.
#include <benchmark/benchmark.h>

#include <string>

#include "kvlib/nmea/nmea_parser.h"

namespace {

using namespace kvlib;

// Builds a little over a megabyte of whole sentences and times one parser taking in all of it per
// iteration. The parser reports to CountSentence, whose read of the flags goes through
// DoNotOptimize so that the compiler can't drop it.
int32_t CountSentence(uint32_t, CNMEAParser*, CNMEASentence* s) {
  benchmark::DoNotOptimize(s->GetFlags());
  return 0;
}

void BM_ParseMixedStream(benchmark::State& state) {
  const char* sentences[] = {
      "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n",
      "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n",
      "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n",
      "$GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45*75\r\n",
      "$GPGLL,4916.45,N,12311.12,W,225444,A,*1D\r\n",
      "$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48\r\n",
  };
  std::string stream;
  int64_t perStream = 0;
  // Only whole groups of six are added, so the stream ends on a complete sentence and the next
  // iteration starts cleanly with the same parser.
  while (stream.size() < (1 << 20)) {
    for (const char* s : sentences) {
      stream += s;
      ++perStream;
    }
  }
  CNMEAParser* parser = nullptr;
  NMEAParserCreate(0, CountSentence, parser);
  constexpr size_t kChunk = 4096;
  for (auto _ : state) {
    for (size_t at = 0; at < stream.size(); at += kChunk) {
      // The last chunk takes what is left; chunk borders may fall inside a sentence.
      size_t n = std::min(kChunk, stream.size() - at);
      parser->Parse(stream.data() + at, static_cast<int32_t>(n), 0);
    }
  }
  parser->Release();
  // Counts the sentences fed in, not the calls of CountSentence.
  state.SetItemsProcessed(state.iterations() * perStream);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_ParseMixedStream)->Unit(benchmark::kMillisecond);

}  // namespace
