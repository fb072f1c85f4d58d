#!/usr/bin/env bash
# Writes an example XMLTV guide to standard output, in ISO-8859-1: three
# channels over four days from the next full hour (the last day lies outside
# the import window), one of them ("Example Extra") in no services table.
# The first day's times carry +0100 and the rest +0000, as a guide written
# across the night the clocks go back does. The films and late stories carry
# what real guides add: credits, year, country, stars, picture, sound and
# subtitles, repeats and premieres, several categories, programme ids.
set -euo pipefail
start=$(( ($(date +%s) / 3600 + 1) * 3600 ))
xmltime() {  # xmltime <seconds since 1970> <offset hours>
    echo "$(date -u -d "@$(( $1 + $2 * 3600 ))" +%Y%m%d%H%M%S) +0${2}00"
}
titles=("Morning News" "Caf&#233; Society" "Film: The Long Road" "Quiz Night" "Wild Coasts"
        "&#220;ber den Wolken" "Match of the Week" "Late Story")
categories=("News" "Lifestyle" "Film" "Game show" "Nature" "Documentary" "Sport" "Drama")
{
cat <<'HEAD'
<?xml version="1.0" encoding="ISO-8859-1"?>
<!DOCTYPE tv SYSTEM "xmltv.dtd">
<tv generator-info-name="quarnel example" source-info-url="http://guide.example.org/">
  <channel id="one.example"><display-name>Example One</display-name></channel>
  <channel id="two.example"><display-name lang="en">EXAMPLE TWO </display-name>
    <display-name>2</display-name></channel>
  <channel id="extra.example"><display-name>Example Extra</display-name></channel>
HEAD
for channel in one two extra; do
    for i in $(seq 0 31); do
        t=$(( start + i * 10800 ))
        n=$(( (i + ${#channel}) % 8 ))
        offset=$(( i < 8 ? 1 : 0 ))
        stop=""
        # Every fourth programme gives no stop: it lasts until the next one.
        [ $(( i % 4 )) -eq 3 ] || stop=" stop=\"$(xmltime $(( t + 5400 )) $offset)\""
        printf '  <programme start="%s"%s channel="%s.example">\n' "$(xmltime "$t" "$offset")" "$stop" "$channel"
        printf '    <title lang="en">%s</title>\n' "${titles[$n]}"
        [ $n -eq 5 ] && printf '    <title lang="de">%s</title>\n' "${titles[$n]}"
        case $n in
            1) printf '    <sub-title>Price &#163;5 &amp; up</sub-title>\n' ;;
            3) printf '    <episode-num system="xmltv_ns">1.%d/8.</episode-num>\n' $(( i / 8 )) ;;
            7) printf '    <episode-num system="onscreen">S2 E%d</episode-num>\n' $(( i / 8 + 1 )) ;;
        esac
        printf '    <desc lang="en">Programme %d of the example week on %s.</desc>\n' "$i" "$channel"
        printf '    <category lang="en">%s</category>\n' "${categories[$n]}"
        if [ $n -eq 2 ]; then
            cat <<'FILM'
    <credits>
      <director>Jane Doe</director>
      <actor role="Ann">Ann Example</actor>
      <actor role="Bob">Bob Sample</actor>
      <writer>Wil Writer</writer>
    </credits>
    <date>2019</date>
    <category lang="en">Drama</category>
    <country>GB</country>
    <episode-num system="dd_progid">MV00012345.0000</episode-num>
    <video><aspect>16:9</aspect><quality>HDTV</quality></video>
    <audio><stereo>dolby digital</stereo></audio>
    <premiere/>
    <subtitles type="teletext"/>
    <rating system="BBFC"><value>12A</value></rating>
    <star-rating><value>4/5</value></star-rating>
FILM
        fi
        if [ $n -eq 7 ]; then
            printf '    <episode-num system="dd_progid">EP00077700.%04d</episode-num>\n' $(( i / 8 + 1 ))
            cat <<'STORY'
    <credits><presenter>Pat Host</presenter></credits>
    <video><aspect>16:9</aspect></video>
    <audio><stereo>stereo</stereo></audio>
    <previously-shown/>
    <subtitles type="teletext"/>
    <subtitles type="deaf-signed"/>
    <audio-described/>
STORY
        fi
        printf '  </programme>\n'
    done
done
echo '</tv>'
} | sed 's/&#233;/\xe9/; s/&#220;/\xdc/; s/&#163;/\xa3/'
