/*
 * Turns a host name into a label in parentheses. The label is "(Numeric IP)" when the end of the
 * host reads as a number, otherwise the country or generic domain that matches its last three
 * characters in a fixed table, otherwise an empty string. Those characters are lowercased and
 * compared whole with each key in table order. This is why two-letter country codes are keyed with
 * their leading dot, while three-letter generic domains have none. A host of three characters or
 * fewer is compared as it stands, and since every key has exactly three characters, a shorter host
 * never matches.
 */
#include "text/Masks.h"

#include "settings/IniFile.h"
#include "text/TextUtils.h"

namespace {

// One row of the lookup table: a three-character key and the label that CountryOfHost returns for
// it.
struct TCountry
{
    // Lowercase and exactly three characters long, so it can equal the last three characters of a
    // host. A dot-led key such as ".de" matches only a host whose last label has two letters.
    std::string_view Key;
    // Returned as the whole result, parentheses included.
    std::string_view Text;
};

// Tested in this order; the first equal key wins. The generic domains have no dot, so a
// three-letter domain is found by its last three characters.
constexpr TCountry kCountries[] = {
    {".af", "(Afghanistan)"}, {".al", "(Albania)"}, {".dz", "(Algeria)"}, {".as", "(American Samoa)"},
    {".ad", "(Andorra)"}, {".ao", "(Angola)"}, {".ai", "(Anguilla)"}, {".aq", "(Antarctica)"},
    {".ag", "(Antigua and Barbuda)"}, {".ar", "(Argentina)"}, {".am", "(Armenia)"}, {".aw", "(Aruba)"},
    {".au", "(Australia)"}, {".at", "(Austria)"}, {".az", "(Azerbaijan)"}, {".bs", "(Bahamas)"},
    {".bh", "(Bahrain)"}, {".bd", "(Bangladesh)"}, {".bb", "(Barbados)"}, {".by", "(Belarus)"},
    {".be", "(Belgium)"}, {".bz", "(Belize)"}, {".bj", "(Benin)"}, {".bm", "(Bermuda)"}, {".bt", "(Bhutan)"},
    {".bo", "(Bolivia)"}, {".ba", "(Bosnia and Herzegovina)"}, {".bw", "(Botswana)"},
    {".bv", "(Bouvet Island)"}, {".br", "(Brazil)"}, {".io", "(British Indian Ocean Territory)"},
    {".bn", "(Brunei Darussalam)"}, {".bg", "(Bulgaria)"}, {".bf", "(Burkina Faso)"}, {".bi", "(Burundi)"},
    {".kh", "(Cambodia)"}, {".cm", "(Cameroon)"}, {".ca", "(Canada)"}, {".cv", "(Cape Verde)"},
    {".ky", "(Cayman Islands)"}, {".cf", "(Central African Republic)"}, {".td", "(Chad)"},
    {".cl", "(Chile)"}, {".cn", "(China)"}, {".cx", "(Christmas Island)"},
    {".cc", "(Cocos [Keeling Islands])"}, {".co", "(Colombia)"}, {".km", "(Comoros)"}, {".cg", "(Congo)"},
    {".ck", "(Cook Islands)"}, {".cr", "(Costa Rica)"}, {".ci", "(Cote D'Ivoire [Ivory Coast])"},
    {".hr", "(Croatia [Hrvatska])"}, {".cu", "(Cuba)"}, {".cy", "(Cyprus)"}, {".cz", "(Czech Republic)"},
    {".dk", "(Denmark)"}, {".dj", "(Djibouti)"}, {".dm", "(Dominica)"}, {".do", "(Dominican Republic)"},
    {".tp", "(East Timor)"}, {".ec", "(Ecuador)"}, {".eg", "(Egypt)"}, {".sv", "(El Salvador)"},
    {".gq", "(Equatorial Guinea)"}, {".er", "(Eritrea)"}, {".ee", "(Estonia)"}, {".et", "(Ethiopia)"},
    {".fk", "(Falkland Islands [Malvinas])"}, {".fo", "(Faroe Islands)"}, {".fj", "(Fiji)"},
    {".fi", "(Finland)"}, {".fr", "(France)"}, {".fx", "(France, Metropolitan)"}, {".gf", "(French Guiana)"},
    {".pf", "(French Polynesia)"}, {".tf", "(French Southern Territories)"}, {".ga", "(Gabon)"},
    {".gm", "(Gambia)"}, {".ge", "(Georgia)"}, {".de", "(Germany)"}, {".gh", "(Ghana)"},
    {".gi", "(Gibraltar)"}, {".gr", "(Greece)"}, {".gl", "(Greenland)"}, {".gd", "(Grenada)"},
    {".gp", "(Guadeloupe)"}, {".gu", "(Guam)"}, {".gt", "(Guatemala)"}, {".gn", "(Guinea)"},
    {".gw", "(Guinea-Bissau)"}, {".gy", "(Guyana)"}, {".ht", "(Haiti)"},
    {".hm", "(Heard and McDonald Islands)"}, {".hn", "(Honduras)"}, {".hk", "(Hong Kong)"},
    {".hu", "(Hungary)"}, {".is", "(Iceland)"}, {".in", "(India)"}, {".id", "(Indonesia)"},
    {".ir", "(Iran)"}, {".iq", "(Iraq)"}, {".ie", "(Ireland)"}, {".il", "(Israel)"}, {".it", "(Italy)"},
    {".jm", "(Jamaica)"}, {".jp", "(Japan)"}, {".jo", "(Jordan)"}, {".kz", "(Kazakhstan)"},
    {".ke", "(Kenya)"}, {".ki", "(Kiribati)"}, {".kp", "(Korea [North])"}, {".kr", "(Korea [South])"},
    {".kw", "(Kuwait)"}, {".kg", "(Kyrgyzstan)"}, {".la", "(Laos)"}, {".lv", "(Latvia)"},
    {".lb", "(Lebanon)"}, {".ls", "(Lesotho)"}, {".lr", "(Liberia)"}, {".ly", "(Libya)"},
    {".li", "(Liechtenstein)"}, {".lt", "(Lithuania)"}, {".lu", "(Luxembourg)"}, {".mo", "(Macau)"},
    {".mk", "(Macedonia)"}, {".mg", "(Madagascar)"}, {".mw", "(Malawi)"}, {".my", "(Malaysia)"},
    {".mv", "(Maldives)"}, {".ml", "(Mali)"}, {".mt", "(Malta)"}, {".mh", "(Marshall Islands)"},
    {".mq", "(Martinique)"}, {".mr", "(Mauritania)"}, {".mu", "(Mauritius)"}, {".yt", "(Mayotte)"},
    {".mx", "(Mexico)"}, {".fm", "(Micronesia)"}, {".md", "(Moldova)"}, {".mc", "(Monaco)"},
    {".mn", "(Mongolia)"}, {".ms", "(Montserrat)"}, {".ma", "(Morocco)"}, {".mz", "(Mozambique)"},
    {".mm", "(Myanmar)"}, {".na", "(Namibia)"}, {".nr", "(Nauru)"}, {".np", "(Nepal)"},
    {".nl", "(Netherlands)"}, {".an", "(Netherlands Antilles)"}, {".nc", "(New Caledonia)"},
    {".nz", "(New Zealand)"}, {".ni", "(Nicaragua)"}, {".ne", "(Niger)"}, {".ng", "(Nigeria)"},
    {".nu", "(Niue)"}, {".nf", "(Norfolk Island)"}, {".mp", "(Northern Mariana Islands)"},
    {".no", "(Norway)"}, {".om", "(Oman)"}, {".pk", "(Pakistan)"}, {".pw", "(Palau)"}, {".pa", "(Panama)"},
    {".pg", "(Papua New Guinea)"}, {".py", "(Paraguay)"}, {".pe", "(Peru)"}, {".ph", "(Philippines)"},
    {".pn", "(Pitcairn)"}, {".pl", "(Poland)"}, {".pt", "(Portugal)"}, {".pr", "(Puerto Rico)"},
    {".qa", "(Qatar)"}, {".re", "(Reunion)"}, {".ro", "(Romania)"}, {".ru", "(Russian Federation)"},
    {".rw", "(Rwanda)"}, {".kn", "(Saint Kitts and Nevis)"}, {".lc", "(Saint Lucia)"},
    {".vc", "(Saint Vincent and The Grenadines)"}, {".ws", "(Samoa)"}, {".sm", "(San Marino)"},
    {".st", "(Sao Tome and Principe)"}, {".sa", "(Saudi Arabia)"}, {".sn", "(Senegal)"},
    {".sc", "(Seychelles)"}, {".sl", "(Sierra Leone)"}, {".sg", "(Singapore)"}, {".sk", "(Slovak Republic)"},
    {".si", "(Slovenia)"}, {".sb", "(Solomon Islands)"}, {".so", "(Somalia)"}, {".za", "(South Africa)"},
    {".gs", "(S. Georgia and S. Sandwich Isls.)"}, {".es", "(Spain)"}, {".lk", "(Sri Lanka)"},
    {".sh", "(St. Helena)"}, {".pm", "(St. Pierre and Miquelon)"}, {".sd", "(Sudan)"}, {".sr", "(Suriname)"},
    {".sj", "(Svalbard and Jan Mayen Islands)"}, {".sz", "(Swaziland)"}, {".se", "(Sweden)"},
    {".ch", "(Switzerland)"}, {".sy", "(Syria)"}, {".tw", "(Taiwan)"}, {".tj", "(Tajikistan)"},
    {".tz", "(Tanzania)"}, {".th", "(Thailand)"}, {".tg", "(Togo)"}, {".tk", "(Tokelau)"},
    {".to", "(Tonga)"}, {".tt", "(Trinidad and Tobago)"}, {".tn", "(Tunisia)"}, {".tr", "(Turkey)"},
    {".tm", "(Turkmenistan)"}, {".tc", "(Turks and Caicos Islands)"}, {".tv", "(Tuvalu)"},
    {".ug", "(Uganda)"}, {".ua", "(Ukraine)"}, {".ae", "(United Arab Emirates)"},
    {".uk", "(United Kingdom)"}, {".us", "(United States)"}, {".um", "(US Minor Outlying Islands)"},
    {".uy", "(Uruguay)"}, {".uz", "(Uzbekistan)"}, {".vu", "(Vanuatu)"},
    {".va", "(Vatican City State [Holy See])"}, {".ve", "(Venezuela)"}, {".vn", "(Viet Nam)"},
    {".vg", "(Virgin Islands [British])"}, {".vi", "(Virgin Islands [US])"},
    {".wf", "(Wallis and Futuna Islands)"}, {".eh", "(Western Sahara)"}, {".ye", "(Yemen)"},
    {".yu", "(Yugoslavia)"}, {".zr", "(Zaire)"}, {".zm", "(Zambia)"}, {".zw", "(Zimbabwe)"},
    {"com", "(Com [US])"}, {"edu", "(Edu [US])"}, {"net", "(Net [US])"}, {"mil", "(Mil [US])"},
    {"org", "(Org [US])"}, {"gov", "(Gov [US])"}, {".xx", "(Masked IP)"}, {"xxx", "(Masked IP)"},
};

} // namespace

// Only the end of the host counts. "irc.example.de" gives "(Germany)" and "mail.example.com" gives
// "(Com [US])". A host ending in a four-letter label such as ".info" is looked up as "nfo", which
// no key matches, so the result is empty.
std::string CountryOfHost(std::string_view host)
{
    // Taking the last three characters before lowercasing gives a key of the same length as every
    // table key. For "Host.NET" the key is "net".
    const std::string key = LowerAscii(host.size() > 3 ? host.substr(host.size() - 3) : host);
    const size_t dot = key.rfind('.');
    int64_t number = 0;
    if (TIniFile::ParseInteger(dot == std::string::npos ? std::string_view(key) : std::string_view(key).substr(dot + 1),
                               number))
        return "(Numeric IP)";
    // A linear scan in table order in which the first row with an equal key wins.
    for (const TCountry& row : kCountries)
        if (row.Key == key)
            return std::string(row.Text);
    // Also reached for a short host whose text equals no key, such as "de" without its dot.
    return {};
}
