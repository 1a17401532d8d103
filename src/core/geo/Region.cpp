/*
 * Sorts two-letter country codes into display regions by looking them up in four fixed lists, one
 * after another. Region::of upper-cases the code and answers with the first list that holds it;
 * the other two methods turn a region into its label and a raw number into a region.
 */
#include "core/geo/Region.h"

#include <string>

#include "core/text/Unicode.h"

namespace wren {
namespace {

constexpr std::string_view kEurope =
    "AD AL AM AT AX AZ BA BE BG BY CH CY CZ DE DK EE ES FI FO FR GB GE GG GI GR HR HU IE IM IS IT JE LI LT LU "
    "LV MC MD ME MK MT NL NO PL PT RO RS RU SE SI SJ SK SM UA VA XK";
constexpr std::string_view kAmericas =
    "AG AI AR AW BB BL BM BO BQ BR BS BZ CA CL CO CR CU CW DM DO EC FK GD GF GL GP GT GY HN HT JM KN KY LC MF "
    "MQ MS MX NI PA PE PM PR PY SR SV SX TC TT US UY VC VE VG VI";
constexpr std::string_view kAsiaPacific =
    "AF AS AU BD BN BT CC CK CN CX FJ FM GU HK ID IN IO JP KG KH KI KP KR KZ LA LK MH MM MN MO MP MV MY NC NF "
    "NP NR NU NZ PF PG PH PK PN PW SB SG TH TJ TK TL TM TO TV TW UZ VN VU WF WS";
constexpr std::string_view kMiddleEastAfrica =
    "AE AO BF BH BI BJ BW CD CF CG CI CM CV DJ DZ EG EH ER ET GA GH GM GN GQ GW IL IQ IR JO KE KM KW LB LR LS "
    "LY MA MG ML MR MU MW MZ NA NE NG OM PS QA RE RW SA SC SD SH SL SN SO SS ST SY SZ TD TG TN TR TZ UG YE YT "
    "ZA ZM ZW";

// Each list is two-letter codes separated by single spaces, so a code is a member exactly when it
// stands at a multiple of three.
bool holds(std::string_view list, std::string_view code) {
  // An empty or longer code leaves here, so Region::of answers other for it.
  if (code.size() != 2) return false;
  // The bound admits the last code, which has no space after it; "AL" in kEurope is found at i =
  // 3. The space that closes each line of a literal but the last keeps the step of three intact.
  for (std::size_t i = 0; i + 2 <= list.size(); i += 3)
    if (list.substr(i, 2) == code) return true;
  return false;
}

}  // namespace

Region::Value Region::of(std::optional<std::string_view> code) {
  if (!code) return other;
  std::string key = unicode::upper(*code);
  if (holds(kEurope, key)) return europe;
  if (holds(kAmericas, key)) return americas;
  if (holds(kAsiaPacific, key)) return asiaPacific;
  if (holds(kMiddleEastAfrica, key)) return middleEastAfrica;
  return other;
}

std::string_view Region::label(Value region) {
  switch (region) {
    case europe: return "Europe";
    case americas: return "Americas";
    case asiaPacific: return "Asia and Pacific";
    case middleEastAfrica: return "Middle East and Africa";
    case other: break;
  }
  // Reached for other and for a value outside the enumerators.
  return "All";
}

std::optional<Region::Value> Region::fromRaw(int raw) {
  // These bounds must follow the enumerators, because the cast itself checks nothing.
  if (raw < 0 || raw > 4) return std::nullopt;
  return static_cast<Value>(raw);
}

}  // namespace wren
