// NMRium's processing libraries (npm nmr-load-save, nmr-processing, called as
// published; nothing of theirs is copied here) doing what
// `orlinde-batch --process auto --spectrum-csv --peaks-csv` does to one 1D
// data set: read it, remove the filter's group delay (their digitalFilter,
// added on reading), zero fill x2, FFT, automatic phase (autoPhaseCorrection),
// automatic baseline correction (a polynomial of order 3 fitted to the zones
// getBaselineZonesByDietrich finds, as NMRium's baseline dialog offers it) and
// automatic peak picking (xyAutoPeaksPicking, its defaults; both signs on a
// DEPT or APT). No line broadening, as Orlinde's auto processing, unless
// ORL_NMRIUM_LB is set.
//
// usage: node autoprocess_nmrium.mjs DATASET OUTDIR
// writes OUTDIR/nmrium.spectrum.csv (ppm,re) and OUTDIR/nmrium.peaks.csv
// (ppm,height,width_Hz) and prints one JSON line: nucleus, experiment, phases,
// baseline method. It must run from a folder whose node_modules holds the
// packages (autoprocess_vs_nmrium.sh copies it into its scratch folder).
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileCollectionFromPath } from 'filelist-utils';
import { read } from 'nmr-load-save';
import {
  Filters1DManager,
  autoPhaseCorrection,
  getBaselineZonesByDietrich,
  xyAutoPeaksPicking,
} from 'nmr-processing';

// CPU time from here on: the work without node's start and the loading of the
// packages (the imports above are evaluated before this line runs).
const cpu0 = process.cpuUsage();
const [dataset, outdir] = process.argv.slice(2);
if (!dataset || !outdir) {
  console.error('usage: node autoprocess_nmrium.mjs DATASET OUTDIR');
  process.exit(2);
}

const files = await fileCollectionFromPath(dataset);
const { nmriumState } = await read(files, { selector: { general: { dataSelection: 'fid' } } });
const spectrum = nmriumState.data.spectra.find((s) => s.info?.isFid && s.info.dimension === 1);
if (!spectrum) {
  console.error(`${dataset}: no 1D FID read`);
  process.exit(1);
}
const n = spectrum.data.re.length;
// The reader lists the digital filter without applying it: the filters are
// applied from the original data, as NMRium does once a spectrum is loaded.
spectrum.originalData ??= structuredClone(spectrum.data);
spectrum.originalInfo ??= structuredClone(spectrum.info);
// ORL_NMRIUM_LB (Hz) adds the exponential line broadening NMRium puts on a
// FID it opens (1 Hz); by default none, as Orlinde's auto processing.
const lb = Number(process.env.ORL_NMRIUM_LB ?? 0);
const steps = [];
if (lb > 0) {
  steps.push({ name: 'apodization', value: { exponential: { apply: true, options: { lineBroadening: lb } } } });
}
steps.push({ name: 'zeroFilling', value: { nbPoints: 2 * n } }, { name: 'fft', value: {} });
Filters1DManager.applyFilters(spectrum, steps, { forceReapply: true });
const phase = autoPhaseCorrection(spectrum);
Filters1DManager.applyFilters(spectrum, [
  { name: 'phaseCorrection', value: { ph0: phase.ph0, ph1: phase.ph1 } },
]);
// ORL_NMRIUM_BASELINE: polynomial (default; order 3 on the zones Dietrich's
// method finds), airpls, or none.
const baselineKind = process.env.ORL_NMRIUM_BASELINE ?? 'polynomial';
let baseline = 'none';
if (baselineKind === 'polynomial') {
  const zones = getBaselineZonesByDietrich(spectrum.data);
  Filters1DManager.applyFilters(spectrum, [
    { name: 'baselineCorrection', value: { algorithm: 'polynomial', degree: 3, zones } },
  ]);
  baseline = `polynomial 3 on ${zones.length} Dietrich zones`;
} else if (baselineKind === 'airpls') {
  Filters1DManager.applyFilters(spectrum, [
    { name: 'baselineCorrection', value: { algorithm: 'airpls', zones: [] } },
  ]);
  baseline = 'airPLS';
} else if (baselineKind !== 'none') {
  console.error(`ORL_NMRIUM_BASELINE: ${baselineKind}: not polynomial, airpls or none`);
  process.exit(2);
}
for (const f of spectrum.filters) {
  if (f.error) {
    console.error(`${dataset}: ${f.name}: ${f.error}`);
    process.exit(1);
  }
}
const experiment = String(spectrum.info.experiment ?? '').toLowerCase();
const signed = /dept|apt|jmod/.test(experiment) || /dept|apt|jmod/i.test(String(spectrum.info.pulseSequence ?? ''));
const { x, re } = spectrum.data;
const peaks = xyAutoPeaksPicking(
  { x, y: re },
  { frequency: spectrum.info.originFrequency, direction: signed ? 'both' : 'positive' },
);

const rows = ['ppm,re'];
for (let i = 0; i < x.length; i++) rows.push(`${x[i]},${re[i]}`);
writeFileSync(join(outdir, 'nmrium.spectrum.csv'), `${rows.join('\n')}\n`);
const prow = ['ppm,height,width_Hz'];
for (const p of peaks) prow.push(`${p.x},${p.y},${p.width ?? ""}`);
writeFileSync(join(outdir, 'nmrium.peaks.csv'), `${prow.join('\n')}\n`);
const cpu = process.cpuUsage(cpu0);
console.log(
  JSON.stringify({
    work_cpu_ms: (cpu.user + cpu.system) / 1000,
    nucleus: spectrum.info.nucleus,
    experiment,
    ph0: phase.ph0,
    ph1: phase.ph1,
    phase: 'autoPhaseCorrection',
    baseline,
    lb,
    peaks: peaks.length,
  }),
);
