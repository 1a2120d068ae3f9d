#include "rom_set/report.h"

bool MakeReport(const Manifest& manifest, const RomSetResult& result, std::string& page, std::string& refusal) {
  (void)manifest;
  (void)result;
  (void)refusal;
  page = "<!DOCTYPE html>\n<html><body></body></html>\n";
  return true;
}
