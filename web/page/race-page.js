// The race's web page: the replay over a Leaflet map, the results table, the moment in the
// address. Every figure shown comes embedded from the program's judgement; the page only
// places the birds between their fixes and formats times with the race's own offsets.
(function () {
  'use strict';

  var data = JSON.parse(document.getElementById('race-data').textContent);
  var MINUTE = 60;
  var TAIL_SECONDS = 600;
  var ANNOUNCE_EVERY_MS = 5000;  // the live region, while playing
  var ADDRESS_EVERY_MS = 1000;   // the address, while playing
  var SPEEDS = [1, 10, 60, 300, 600, 1800, 3600];

  // ---- the embedded tracks -------------------------------------------------------------

  // Signed integers as polyline characters, each value the change from the one before.
  function decodeDeltas(text) {
    var out = [];
    var value = 0;
    var i = 0;
    while (i < text.length) {
      var result = 0;
      var factor = 1;
      var b;
      do {
        b = text.charCodeAt(i++) - 63;
        result += (b & 31) * factor;
        factor *= 32;
      } while (b >= 32 && i < text.length);
      value += (result % 2) ? -(result + 1) / 2 : result / 2;
      out.push(value);
    }
    return out;
  }

  function decodeBird(raw, index) {
    var lat = decodeDeltas(raw.lat || '');
    var lon = decodeDeltas(raw.lon || '');
    var time = decodeDeltas(raw.t || '');
    var togo = decodeDeltas(raw.d || '');
    var n = Math.min(lat.length, lon.length, time.length);
    var bird = {
      index: index,
      ring: raw.ring || '',
      label: raw.ring || raw.name || String(index + 1),
      rank: raw.rank || 0,
      arrival: raw.arrival == null ? null : raw.arrival,
      distance: raw.distance || 0,
      loft: raw.loft ? L.latLng(raw.loft[0], raw.loft[1]) : null,
      lat: new Float64Array(n),
      lon: new Float64Array(n),
      time: new Float64Array(n),
      togo: new Float64Array(n),
      colour: 'hsl(' + Math.round((index * 137.508) % 360) + ', 75%, 42%)'
    };
    for (var i = 0; i < n; ++i) {
      bird.lat[i] = lat[i] / 1e5;
      bird.lon[i] = lon[i] / 1e5;
      bird.time[i] = data.release.time + time[i];
      bird.togo[i] = i < togo.length ? togo[i] * 10 : 0;
    }
    return bird;
  }

  var birds = data.birds.map(decodeBird);
  var releasePoint = L.latLng(data.release.lat, data.release.lon);
  var start = data.start;
  var end = Math.max(data.end, start + 1);

  // The last fix at or before t, -1 before the first.
  function fixBefore(bird, t) {
    var lo = 0;
    var hi = bird.time.length - 1;
    if (hi < 0 || t < bird.time[0]) return -1;
    while (lo < hi) {
      var mid = (lo + hi + 1) >> 1;
      if (bird.time[mid] <= t) lo = mid; else hi = mid - 1;
    }
    return lo;
  }

  function home(bird, t) { return bird.arrival != null && t >= bird.arrival; }

  // Where the bird was at t: the release point before its first fix, between two fixes in
  // proportion to the time, its last fix after them, its loft (where shown) once home.
  function positionAt(bird, t) {
    var n = bird.time.length;
    if (home(bird, t) && bird.loft) return bird.loft;
    var i = fixBefore(bird, t);
    if (i < 0) return n && t >= bird.time[0] ? L.latLng(bird.lat[0], bird.lon[0]) : releasePoint;
    if (i >= n - 1) return L.latLng(bird.lat[n - 1], bird.lon[n - 1]);
    var f = (t - bird.time[i]) / (bird.time[i + 1] - bird.time[i]);
    return L.latLng(bird.lat[i] + f * (bird.lat[i + 1] - bird.lat[i]), bird.lon[i] + f * (bird.lon[i + 1] - bird.lon[i]));
  }

  // The part of its own distance still to fly, from the judged distances at its fixes.
  function partLeft(bird, t) {
    var i = fixBefore(bird, t);
    var n = bird.time.length;
    if (i < 0 || !bird.distance) return 1;
    if (i >= n - 1) return bird.togo[n - 1] / bird.distance;
    var f = (t - bird.time[i]) / (bird.time[i + 1] - bird.time[i]);
    return (bird.togo[i] + f * (bird.togo[i + 1] - bird.togo[i])) / bird.distance;
  }

  function leaderAt(t) {
    var best = null;
    var bestPart = Infinity;
    birds.forEach(function (bird) {
      if (home(bird, t) || !bird.time.length || t < bird.time[0]) return;
      var part = partLeft(bird, t);
      if (part < bestPart) { bestPart = part; best = bird; }
    });
    return best;
  }

  // The fixes of the last ten minutes, at most TAIL_POINTS of them (every k-th, the newest
  // kept), ending at the marker: a thousand tails stay cheap to project every frame.
  var TAIL_POINTS = 12;
  function tailAt(bird, t) {
    if (home(bird, t)) return [];
    var last = fixBefore(bird, t);
    var first = last;
    while (first > 0 && bird.time[first - 1] > t - TAIL_SECONDS) --first;
    if (last < 0 || bird.time[first] <= t - TAIL_SECONDS) return [];
    var step = Math.max(1, Math.ceil((last - first + 1) / TAIL_POINTS));
    var points = [];
    for (var i = last; i >= first; i -= step) points.push(L.latLng(bird.lat[i], bird.lon[i]));
    points.reverse();
    points.push(positionAt(bird, t));
    return points;
  }

  function nextArrivalAfter(t) {
    var next = null;
    birds.forEach(function (bird) {
      if (bird.arrival != null && bird.arrival > t && (next === null || bird.arrival < next)) next = bird.arrival;
    });
    return next;
  }

  function lastArrival() {
    var last = null;
    birds.forEach(function (bird) { if (bird.arrival != null && (last === null || bird.arrival > last)) last = bird.arrival; });
    return last === null ? end : last;
  }

  // ---- times in the race's zone --------------------------------------------------------

  function offsetAt(utc) {
    var offsets = data.zone.offsets;
    var offset = offsets.length ? offsets[0][1] : 0;
    for (var i = 0; i < offsets.length && offsets[i][0] <= utc; ++i) offset = offsets[i][1];
    return offset;
  }

  function two(n) { return (n < 10 ? '0' : '') + n; }

  function offsetText(seconds) {
    var sign = seconds < 0 ? '-' : '+';
    var minutes = Math.round(Math.abs(seconds) / 60);
    return sign + two(Math.floor(minutes / 60)) + ':' + two(minutes % 60);
  }

  // "2024-05-04T09:30:00+02:00" with separator "T", or "2024-05-04 09:30:00 +02:00".
  function localText(utc, separator) {
    var whole = Math.floor(utc);
    var offset = offsetAt(whole);
    var d = new Date((whole + offset) * 1000);
    var text = d.getUTCFullYear() + '-' + two(d.getUTCMonth() + 1) + '-' + two(d.getUTCDate()) + separator +
      two(d.getUTCHours()) + ':' + two(d.getUTCMinutes()) + ':' + two(d.getUTCSeconds());
    return separator === 'T' ? text + offsetText(offset) : text + ' ' + offsetText(offset);
  }

  // An ISO time; one without an offset is read in the race's zone, never the browser's.
  function readIsoTime(text) {
    var m = /^(\d{4})-(\d\d)-(\d\d)[T ](\d\d):(\d\d)(?::(\d\d))?(?:\.\d+)?(Z|[+-]\d\d:?\d\d)?$/.exec(text);
    if (!m) return null;
    var wall = Date.UTC(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +(m[6] || 0)) / 1000;
    if (!m[7]) return wall - offsetAt(wall - offsetAt(wall));
    if (m[7] === 'Z') return wall;
    var sign = m[7][0] === '-' ? -1 : 1;
    var digits = m[7].replace(':', '');
    return wall - sign * (+digits.substr(1, 2) * 3600 + +digits.substr(3, 2) * 60);
  }

  // ---- texts ---------------------------------------------------------------------------

  function chooseLanguage() {
    var asked = navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || ''];
    for (var i = 0; i < asked.length; ++i) {
      var tag = String(asked[i]).toLowerCase();
      if (/^zh-(tw|hk|mo|hant)/.test(tag)) return 'zh-TW';
      if (/^zh/.test(tag)) return 'zh-CN';
      if (/^en/.test(tag)) return 'en';
    }
    return data.language in data.texts ? data.language : 'en';
  }
  var language = chooseLanguage();
  function text(key) { return data.texts[language][key] || data.texts.en[key] || ''; }

  // ---- the page's parts ----------------------------------------------------------------

  function element(tag, attributes, parent) {
    var e = document.createElement(tag);
    Object.keys(attributes || {}).forEach(function (name) {
      if (name === 'text') e.textContent = attributes[name];
      else e.setAttribute(name, attributes[name]);
    });
    if (parent) parent.appendChild(e);
    return e;
  }

  var ui = {
    title: document.getElementById('race-title'),
    privacy: document.getElementById('privacy-note'),
    tilesNote: document.getElementById('tiles-note'),
    controls: document.getElementById('replay-controls'),
    results: document.getElementById('results'),
    problems: document.getElementById('not-judged')
  };

  function labelled(id, key, control) {
    var wrap = element('span', {'class': 'field'}, ui.controls);
    var label = element('label', {'for': id, 'data-text': key}, wrap);
    wrap.appendChild(control);
    control.id = id;
    return label;
  }

  var play = element('button', {type: 'button', id: 'play', 'aria-pressed': 'false'}, ui.controls);
  var next = element('button', {type: 'button', id: 'next-arrival', 'data-text': 'nextArrival'}, ui.controls);
  var speed = element('select', {});
  labelled('speed', 'speed', speed);
  SPEEDS.forEach(function (s) { element('option', {value: String(s)}, speed); });
  speed.value = '60';
  var slider = element('input', {type: 'range', min: String(start), max: String(end), step: '1'});
  labelled('time-slider', 'replayTime', slider);
  var clock = element('output', {id: 'replay-time', 'for': 'time-slider'}, ui.controls);
  var follow = element('select', {});
  labelled('follow', 'follow', follow);
  var languageSwitch = element('select', {});
  labelled('language', 'language', languageSwitch);
  Object.keys(data.texts).forEach(function (key) {
    element('option', {value: key, lang: key, text: data.texts[key].languageName}, languageSwitch);
  });
  languageSwitch.value = language;
  var spoken = element('p', {'class': 'spoken', 'aria-live': 'polite', id: 'replay-spoken'}, ui.controls);

  // ---- the map -------------------------------------------------------------------------

  var map = L.map('map', {
    zoomSnap: 0.25,
    preferCanvas: true,
    // On a phone one finger scrolls the page past the map; two move and zoom it.
    dragging: !L.Browser.mobile,
    tapHold: false
  });
  map.createPane('tracks').style.zIndex = 410;
  map.createPane('moving').style.zIndex = 420;
  var trackRenderer = L.canvas({pane: 'tracks'});
  var movingRenderer = L.canvas({pane: 'moving', padding: 0.2});

  var graticule = L.layerGroup();
  function drawGraticule() {
    graticule.clearLayers();
    var b = map.getBounds();
    var span = Math.max(b.getEast() - b.getWest(), 1e-6);
    var steps = [30, 10, 5, 2, 1, 0.5, 0.2, 0.1, 0.05, 0.02, 0.01, 0.005];
    var step = steps[steps.length - 1];
    for (var i = 0; i < steps.length; ++i) if (span / steps[i] >= 3) { step = steps[i]; break; }
    var style = {renderer: trackRenderer, color: '#8a8a8a', weight: 1, opacity: 0.6, interactive: false};
    var south = Math.max(b.getSouth(), -85);
    var north = Math.min(b.getNorth(), 85);
    for (var lon = Math.floor(b.getWest() / step) * step; lon <= b.getEast(); lon += step)
      graticule.addLayer(L.polyline([[south, lon], [north, lon]], style));
    for (var lat = Math.floor(south / step) * step; lat <= north; lat += step)
      graticule.addLayer(L.polyline([[lat, b.getWest()], [lat, b.getEast()]], style));
  }
  function showGraticule() {
    if (map.hasLayer(graticule)) return;
    graticule.addTo(map);
    drawGraticule();
    map.on('moveend', drawGraticule);
  }

  function escapeHtml(s) {
    return String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
  }

  if (data.tiles) {
    var tiles = L.tileLayer(data.tiles.url, {
      maxZoom: data.tiles.maxZoom,
      attribution: escapeHtml(data.tiles.attribution),
      referrerPolicy: 'strict-origin-when-cross-origin',
      crossOrigin: false
    });
    var loaded = 0;
    var failed = 0;
    tiles.on('loading', function () { loaded = 0; failed = 0; });
    tiles.on('tileload', function () {
      ++loaded;
      ui.tilesNote.hidden = true;
    });
    tiles.on('tileerror', function () {
      ++failed;
      if (!loaded) {
        ui.tilesNote.hidden = false;
        showGraticule();
      }
    });
    tiles.addTo(map);
  }
  map.attributionControl.setPrefix(false);

  L.circleMarker(releasePoint, {renderer: trackRenderer, radius: 7, color: '#111', weight: 2, fillColor: '#fff', fillOpacity: 1})
    .addTo(map).bindTooltip(function () { return escapeHtml(text('release')); });

  var bounds = L.latLngBounds([releasePoint]);
  birds.forEach(function (bird) {
    var points = [];
    for (var i = 0; i < bird.time.length; ++i) points.push([bird.lat[i], bird.lon[i]]);
    if (points.length) bounds.extend(points);
    bird.track = L.polyline(points, {renderer: trackRenderer, color: bird.colour, weight: 2, opacity: 0.55, interactive: false})
      .addTo(map);
    if (bird.loft) {
      bounds.extend(bird.loft);
      L.circleMarker(bird.loft, {renderer: trackRenderer, radius: 5, color: '#333', weight: 1, fillColor: bird.colour, fillOpacity: 1})
        .addTo(map);
    }
    bird.tail = L.polyline([], {renderer: movingRenderer, color: bird.colour, weight: 4, opacity: 0.9, interactive: false})
      .addTo(map);
    bird.marker = L.circleMarker(releasePoint, {renderer: movingRenderer, radius: 5, color: '#fff', weight: 1.5,
      fillColor: bird.colour, fillOpacity: 1}).addTo(map);
    bird.marker.on('click', function () { choose(bird.index, true); });
  });
  map.fitBounds(bounds.pad(0.05));
  if (!data.tiles) showGraticule();  // once the map has its view

  // ---- the replay ----------------------------------------------------------------------

  var state = {t: start, playing: false, wall: null, chosen: -1, follow: '', announced: 0, addressed: 0, frame: 0};

  function placeBirds(t) {
    birds.forEach(function (bird) {
      var isHome = home(bird, t);
      // A bird clocked without a track shows only once home on a loft that is shown.
      var seen = bird.time.length > 0 || (isHome && bird.loft !== null);
      if (seen !== bird.marker.options.fill) bird.marker.setStyle({stroke: seen, fill: seen});
      bird.marker.setLatLng(positionAt(bird, t));
      bird.tail.setLatLngs(tailAt(bird, t));
      var place = isHome && seen && bird.rank > 0;
      if (place !== !!bird.shownPlace) {
        bird.shownPlace = place;
        if (place) {
          bird.marker.bindTooltip(String(bird.rank), {permanent: true, direction: 'right', className: 'place'}).openTooltip();
        } else {
          bird.marker.unbindTooltip();
        }
      }
    });
  }

  function followed(t) {
    if (state.follow === 'leader') return leaderAt(t);
    if (state.follow === 'chosen' && state.chosen >= 0) return birds[state.chosen];
    return null;
  }

  function keepInView(t) {
    var bird = followed(t);
    if (!bird) return;
    var at = positionAt(bird, t);
    if (!map.getBounds().pad(-0.25).contains(at)) map.panTo(at, {animate: false});
  }

  function writeAddress(now) {
    var hash = '#t=' + localText(state.t, 'T') + (state.chosen >= 0 ? '&bird=' + encodeURIComponent(birds[state.chosen].ring) : '');
    if (location.hash !== hash) history.replaceState(null, '', hash);
    state.addressed = now;
  }

  // Moves the replay to t: markers, tails, slider, clock; the live region and the address
  // at once when the user moved it, at most every few seconds while it plays.
  function setTime(t, byUser) {
    state.t = Math.min(Math.max(t, start), end);
    placeBirds(state.t);
    keepInView(state.t);
    slider.value = String(Math.round(state.t));
    placeChartCursor();
    var shown = localText(state.t, ' ');
    clock.textContent = shown;
    slider.setAttribute('aria-valuetext', shown);
    var now = performance.now();
    if (byUser || now - state.announced >= ANNOUNCE_EVERY_MS) {
      spoken.textContent = text('replayTime') + ' ' + shown;
      state.announced = now;
    }
    if (byUser || now - state.addressed >= ADDRESS_EVERY_MS) writeAddress(now);
  }

  function frame(now) {
    if (!state.playing) { state.frame = 0; return; }
    if (state.wall !== null) setTime(state.t + (now - state.wall) / 1000 * Number(speed.value), false);
    state.wall = now;
    if (state.t >= end) { setPlaying(false); return; }
    state.frame = requestAnimationFrame(frame);
  }

  function setPlaying(on) {
    state.playing = on;
    state.wall = null;
    play.textContent = text(on ? 'pause' : 'play');
    play.setAttribute('aria-pressed', on ? 'true' : 'false');
    if (on && !state.frame) {
      if (state.t >= end) setTime(start, true);
      state.frame = requestAnimationFrame(frame);
    }
    if (!on) writeAddress(performance.now());  // where it stopped, to share
  }

  play.addEventListener('click', function () { setPlaying(!state.playing); });
  next.addEventListener('click', function () {
    var t = nextArrivalAfter(state.t);
    if (t !== null) setTime(t, true);
  });
  slider.addEventListener('input', function () { setTime(Number(slider.value), true); });
  slider.addEventListener('keydown', function (event) {
    var tenth = (end - start) / 10;
    var moves = {
      ArrowLeft: -MINUTE, ArrowDown: -MINUTE, ArrowRight: MINUTE, ArrowUp: MINUTE, PageDown: -tenth, PageUp: tenth
    };
    if (event.key in moves) setTime(state.t + moves[event.key], true);
    else if (event.key === 'Home') setTime(start, true);
    else if (event.key === 'End') setTime(lastArrival(), true);
    else return;
    event.preventDefault();
  });
  follow.addEventListener('change', function () {
    var value = follow.value;
    if (value === '' || value === 'leader') state.follow = value;
    else { state.follow = 'chosen'; choose(Number(value), false); }
    keepInView(state.t);
  });
  map.on('dragstart', function () {
    state.follow = '';
    follow.value = '';
  });

  // ---- the results ---------------------------------------------------------------------

  var sortState = {column: -1, descending: false};

  function sortKey(cell, number) {
    if (!number) return cell;
    if (cell === '') return null;
    var hms = /^(\d+):(\d\d):(\d\d)$/.exec(cell);
    if (hms) return +hms[1] * 3600 + +hms[2] * 60 + +hms[3];
    var value = parseFloat(cell);
    return isNaN(value) ? null : value;
  }

  function sheet() { return data.sheets[language]; }

  function buildTable() {
    var s = sheet();
    ui.results.textContent = '';
    element('caption', {text: text('results')}, ui.results);
    var head = element('tr', {}, element('thead', {}, ui.results));
    s.columns.forEach(function (column, c) {
      var th = element('th', {scope: 'col', 'class': column.number ? 'number' : ''}, head);
      if (sortState.column === c) th.setAttribute('aria-sort', sortState.descending ? 'descending' : 'ascending');
      var button = element('button', {type: 'button', text: column.title}, th);
      button.addEventListener('click', function () {
        sortState.descending = sortState.column === c ? !sortState.descending : false;
        sortState.column = c;
        buildTable();
        ui.results.querySelectorAll('thead button')[c].focus();
      });
    });
    var order = s.rows.map(function (row, i) { return i; });
    if (sortState.column >= 0) {
      var c = sortState.column;
      var number = s.columns[c].number;
      order.sort(function (a, b) {
        var x = sortKey(s.rows[a][c], number);
        var y = sortKey(s.rows[b][c], number);
        if (x === null || x === '' || y === null || y === '') {
          if ((x === null || x === '') !== (y === null || y === '')) return (x === null || x === '') ? 1 : -1;
          return a - b;
        }
        var order = number ? x - y : String(x).localeCompare(String(y), language);
        return (sortState.descending ? -order : order) || a - b;
      });
    }
    var body = element('tbody', {}, ui.results);
    order.forEach(function (i) {
      var tr = element('tr', {'data-bird': String(i)}, body);
      if (i === state.chosen) tr.setAttribute('aria-selected', 'true');
      s.rows[i].forEach(function (cell, c) {
        var td = element('td', {'class': s.columns[c].number ? 'number' : ''}, tr);
        if (c === s.ringColumn) {
          var button = element('button', {type: 'button', 'class': 'choose', text: cell || birds[i].label}, td);
          button.addEventListener('click', function () { choose(i, true); });
        } else {
          td.textContent = cell;
        }
      });
      tr.addEventListener('click', function () { choose(i, true); });
    });
    ui.problems.textContent = '';
    s.notJudged.forEach(function (line) { element('li', {text: line}, ui.problems); });
    ui.problems.hidden = !s.notJudged.length;
    document.getElementById('not-judged-title').hidden = !s.notJudged.length;
  }

  function choose(index, byUser) {
    if (state.chosen >= 0) {
      var before = birds[state.chosen];
      before.track.setStyle({weight: 2, opacity: 0.55});
      before.marker.setStyle({radius: 5});
    }
    state.chosen = index;
    var bird = birds[index];
    bird.track.setStyle({weight: 4, opacity: 1});
    bird.track.bringToFront();
    bird.marker.setStyle({radius: 8});
    ui.results.querySelectorAll('tbody tr').forEach(function (tr) {
      if (Number(tr.getAttribute('data-bird')) === index) tr.setAttribute('aria-selected', 'true');
      else tr.removeAttribute('aria-selected');
    });
    drawChart();
    if (byUser && state.follow !== 'leader') {
      state.follow = 'chosen';
      follow.value = String(index);
    }
    keepInView(state.t);
    writeAddress(performance.now());
  }

  // ---- the chart: each bird's distance still to fly over the race's hours ---------------

  var chart = element('figure', {'class': 'chart', id: 'chart'});
  ui.results.parentNode.insertBefore(chart, ui.results);
  var chartCaption = element('figcaption', {'data-text': 'chartTitle'}, chart);
  var chartArea = element('div', {'class': 'chart-area'}, chart);
  var chartCanvas = element('canvas', {tabindex: '0', role: 'img', id: 'chart-canvas'}, chartArea);
  var chartCursor = element('div', {'class': 'chart-cursor', 'aria-hidden': 'true'}, chartArea);
  var chartMargin = {left: 44, right: 8, top: 8, bottom: 24};
  var chartTop = 1;  // km at the top of the chart
  birds.forEach(function (bird) { chartTop = Math.max(chartTop, bird.distance / 1000, bird.togo.length ? bird.togo[0] / 1000 : 0); });

  function chartX(t, width) {
    return chartMargin.left + (t - start) / (end - start) * (width - chartMargin.left - chartMargin.right);
  }

  function drawChart() {
    var width = chartArea.clientWidth;
    var height = chartArea.clientHeight;
    if (!width || !height) return;
    var scale = window.devicePixelRatio || 1;
    chartCanvas.width = Math.round(width * scale);
    chartCanvas.height = Math.round(height * scale);
    var g = chartCanvas.getContext('2d');
    g.setTransform(scale, 0, 0, scale, 0, 0);
    g.clearRect(0, 0, width, height);
    var y = function (km) { return chartMargin.top + (1 - km / chartTop) * (height - chartMargin.top - chartMargin.bottom); };
    g.strokeStyle = '#999';
    g.fillStyle = '#444';
    g.font = '11px sans-serif';
    g.lineWidth = 1;
    g.beginPath();
    g.moveTo(chartMargin.left, chartMargin.top);
    g.lineTo(chartMargin.left, height - chartMargin.bottom);
    g.lineTo(width - chartMargin.right, height - chartMargin.bottom);
    g.stroke();
    g.textAlign = 'right';
    g.fillText(String(Math.round(chartTop)), chartMargin.left - 4, chartMargin.top + 8);
    g.fillText('0', chartMargin.left - 4, height - chartMargin.bottom);
    g.textAlign = 'center';
    var hours = (end - start) / 3600;
    var step = hours > 24 ? 6 : hours > 8 ? 2 : hours > 3 ? 1 : 0.5;
    for (var h = 0; h <= hours; h += step) g.fillText(String(h), chartX(start + h * 3600, width), height - 8);
    var draw = function (bird, chosen) {
      if (!bird.time.length) return;
      g.strokeStyle = bird.colour;
      g.globalAlpha = chosen ? 1 : state.chosen >= 0 ? 0.3 : 0.8;
      g.lineWidth = chosen ? 2.5 : 1;
      g.beginPath();
      g.moveTo(chartX(start, width), y(bird.distance / 1000));
      var lastX = -1;
      for (var i = 0; i < bird.time.length; ++i) {
        var x = chartX(bird.time[i], width);
        if (x - lastX < 0.5 && i < bird.time.length - 1) continue;  // no more than a point a pixel
        g.lineTo(x, y(bird.togo[i] / 1000));
        lastX = x;
      }
      if (bird.arrival != null && bird.loft) g.lineTo(chartX(bird.arrival, width), y(0));
      g.stroke();
    };
    birds.forEach(function (bird) { if (bird.index !== state.chosen) draw(bird, false); });
    if (state.chosen >= 0) draw(birds[state.chosen], true);
    g.globalAlpha = 1;
    placeChartCursor();
  }

  function placeChartCursor() {
    chartCursor.style.left = chartX(state.t, chartArea.clientWidth) + 'px';
  }

  function chartTime(event) {
    var box = chartCanvas.getBoundingClientRect();
    var f = (event.clientX - box.left - chartMargin.left) / (box.width - chartMargin.left - chartMargin.right);
    return start + Math.min(Math.max(f, 0), 1) * (end - start);
  }
  chartCanvas.addEventListener('click', function (event) { setTime(chartTime(event), true); });
  chartCanvas.addEventListener('keydown', function (event) {
    var moves = {ArrowLeft: -MINUTE, ArrowRight: MINUTE};
    if (!(event.key in moves)) return;
    setTime(state.t + moves[event.key], true);
    event.preventDefault();
  });
  window.addEventListener('resize', drawChart);

  // ---- language ------------------------------------------------------------------------

  function applyTexts() {
    document.documentElement.lang = language;
    document.title = text('race') + ' - ' + data.name;
    document.getElementById('map').setAttribute('aria-label', text('map'));
    ui.title.textContent = document.title;
    document.querySelectorAll('[data-text]').forEach(function (e) { e.textContent = text(e.getAttribute('data-text')); });
    play.textContent = text(state.playing ? 'pause' : 'play');
    Array.prototype.forEach.call(speed.options, function (o) { o.textContent = text('speedTimes').replace('%1', o.value); });
    var chosen = follow.value;
    follow.textContent = '';
    element('option', {value: '', text: text('followNone')}, follow);
    element('option', {value: 'leader', text: text('followLeader')}, follow);
    birds.forEach(function (bird) { element('option', {value: String(bird.index), text: bird.label}, follow); });
    follow.value = chosen;
    chartCanvas.setAttribute('aria-label', text('chartTitle') + ': ' + text('chartHint'));
    chartCanvas.title = text('chartHours') + ' / ' + text('chartDistance');
    ui.privacy.textContent = data.loftsShown ? '' : text('privacy');
    ui.privacy.hidden = data.loftsShown;
    buildTable();
  }
  languageSwitch.addEventListener('change', function () {
    language = languageSwitch.value;
    applyTexts();
  });

  // ---- the moment in the address -------------------------------------------------------

  function readAddress() {
    var params = {};
    location.hash.replace(/^#/, '').split('&').forEach(function (part) {
      var eq = part.indexOf('=');
      if (eq > 0) params[part.substr(0, eq)] = decodeURIComponent(part.substr(eq + 1));
    });
    var t = params.t ? readIsoTime(params.t) : null;
    if (params.bird !== undefined) {
      for (var i = 0; i < birds.length; ++i) {
        if (birds[i].ring === params.bird) { choose(i, true); break; }
      }
    }
    setTime(t === null ? state.t : t, true);
  }

  applyTexts();
  drawChart();
  readAddress();
  window.addEventListener('hashchange', function () {
    var t = readIsoTime(decodeURIComponent((/[#&]t=([^&]*)/.exec(location.hash) || [])[1] || ''));
    if (t !== null && Math.abs(t - state.t) >= 1) readAddress();
  });
  // For the benchmark: one replay frame, drawn at once rather than on the next frame.
  window.raceReplayFrame = function (t) {
    setTime(t, false);
    movingRenderer._redraw();
  };
  document.documentElement.setAttribute('data-ready', 'true');
}());
