// The visualizer's drawing on its SVG canvas (d3 owns what it holds): the laid-out tree joined to
// groups of links under nodes, each keyed by id; a node's rectangle, icon, title, subtext and
// count of hidden descendants; the entry transition; the labels shrunk to fit their boxes; and
// the marks that the search, the selection, a hover and the wizard put on nodes and links.
import { select } from 'd3';
import { svgDataUrl } from '../svgImage.js';
import { iamNodeKind } from '../elements/nodeKinds.js';
import { elementDefinitionFor } from '../elements/elementDefinitions.js';
import { linkPath, nodeSubtext, nodeTitle, nodeTone, NODE_WIDTH, NODE_HEIGHT, LARGE_TREE } from './iamTree.js';

// New nodes fade in from 0.96 of their size; after an assistant's addition, level by level.
const ENTRY_MS = 280;
const ASSISTED_ENTRY_MS = 400;
const ASSISTED_LEVEL_DELAY_MS = 160;
// Labels shrink by halving steps down to 5/13 of their size.
const TITLE_PX = 13;
const SUBTEXT_PX = 11;
const SMALLEST_LABEL_SCALE = 5 / 13;
const LABEL_FIT_STEPS = 12;

export class IamDrawing {
  #links;
  #nodes;
  viewport;

  constructor(svg) {
    this.viewport = select(svg).append('g').attr('class', 'iam-viewport');
    this.#links = this.viewport.append('g').attr('class', 'iam-links');
    this.#nodes = this.viewport.append('g').attr('class', 'iam-nodes');
  }

  get links() {
    return this.#links;
  }

  get nodes() {
    return this.#nodes;
  }

  // Draws `layout`; `look` gives the element definitions and the translator, `handlers` the
  // nodes' event handlers, `drag` their drag behaviour. Answers how long the entry runs.
  draw(layout, { stagger, assisted, fresh, selectedKey, look, handlers, drag }) {
    const large = layout.nodes.length > LARGE_TREE;
    const links = this.#links.selectAll('path.link').data(layout.links, (l) => l.id);
    links.exit().remove();
    links.enter().append('path').attr('class', 'link').merge(links).attr('d', (l) => linkPath(layout.orientation, l.source, l.target)).classed('link-ai-fresh', (l) => fresh.has(l.id));

    const nodes = this.#nodes.selectAll('g.node').data(layout.nodes, (d) => d.data.id);
    nodes.exit().remove();
    const entered = nodes.enter().append('g').attr('class', 'node');
    entered.append('rect').attr('x', -NODE_WIDTH / 2).attr('y', -NODE_HEIGHT / 2).attr('width', NODE_WIDTH).attr('height', NODE_HEIGHT).attr('rx', 18);
    entered.append('g').attr('class', 'iam-node-icon');
    const label = entered.append('foreignObject').attr('x', -74).attr('y', -32).attr('width', 172).attr('height', 64)
      .append('xhtml:div').attr('class', 'iam-node-label');
    label.append('xhtml:div').attr('class', 'iam-node-title');
    label.append('xhtml:div').attr('class', 'iam-node-sub');
    entered.append('text').attr('class', 'iam-node-count').attr('x', NODE_WIDTH / 2 - 12).attr('y', -NODE_HEIGHT / 2 + 12).attr('text-anchor', 'end').attr('dominant-baseline', 'hanging');
    const duration = large ? 0 : assisted ? ASSISTED_ENTRY_MS : ENTRY_MS;
    entered
      .attr('transform', (d) => `translate(${d.px},${d.py}) scale(0.96)`)
      .style('opacity', duration ? 0 : 1)
      .transition('enter')
      .duration(duration)
      .delay((d, i) => (large ? 0 : assisted ? d.depth * ASSISTED_LEVEL_DELAY_MS : i * stagger))
      .attr('transform', (d) => `translate(${d.px},${d.py})`)
      .style('opacity', 1);

    const merged = entered.merge(nodes);
    // A node still entering from an earlier layout would end at that layout's place: stop it here.
    nodes.interrupt('enter').style('opacity', 1).attr('transform', (d) => `translate(${d.px},${d.py})`);
    merged
      .each(function (d) {
        drawNode(d, this, look);
      })
      .classed('is-folded', (d) => d.hidden > 0)
      .classed('is-selected', (d) => d.data.id === selectedKey)
      .classed('is-ai-fresh', (d) => fresh.has(d.data.id))
      .attr('role', 'button')
      .attr('tabindex', -1)
      .attr('aria-label', (d) => nodeTitle(d.data, look.tx))
      .on('click', handlers.click)
      .on('dblclick', handlers.dblclick)
      .on('contextmenu', handlers.contextmenu)
      .on('mouseenter', handlers.mouseenter)
      .on('mouseleave', handlers.mouseleave)
      .call(drag);
    return duration;
  }

  // Each label at full size, else at the largest scale that fits its box.
  fitLabels() {
    this.#nodes.selectAll('div.iam-node-label').each(function () {
      const box = this;
      const title = box.firstChild;
      const sub = box.lastChild;
      const setScale = (s) => {
        title.style.fontSize = `${TITLE_PX * s}px`;
        sub.style.fontSize = `${SUBTEXT_PX * s}px`;
      };
      const overflows = () => box.scrollHeight > box.clientHeight + 1 || box.scrollWidth > box.clientWidth + 1;
      setScale(1);
      if (!overflows()) return;
      let lo = SMALLEST_LABEL_SCALE;
      let hi = 1;
      for (let step = 0; step < LABEL_FIT_STEPS; step++) {
        const mid = (lo + hi) / 2;
        setScale(mid);
        if (overflows()) hi = mid;
        else lo = mid;
      }
      setScale(lo);
    });
  }

  // The search marks (while `searching`: the matches, the others, the current result), the
  // selected node, and the wizard's path (`trail` while the wizard shows, else null).
  mark({ container, searching, matches, currentId, selectedKey, trail }) {
    select(container).classed('search-active', searching);
    this.#nodes.selectAll('g.node')
      .classed('is-search-direct-match', (d) => searching && matches.has(d.data.id))
      .classed('is-search-no-match', (d) => searching && !matches.has(d.data.id))
      .classed('is-search-current', (d) => searching && currentId === d.data.id)
      .classed('is-selected', (d) => d.data.id === selectedKey);
    this.#links.selectAll('path.link').classed('is-search-no-match', (l) => searching && !(matches.has(l.source.data.id) && matches.has(l.target.data.id)));
    this.#nodes.selectAll('g.node')
      .classed('is-wizard-current', (d) => trail?.nodeMark(d.data.id) === 'current')
      .classed('is-wizard-visited', (d) => trail?.nodeMark(d.data.id) === 'visited')
      .classed('is-wizard-inactive', (d) => trail?.nodeMark(d.data.id) === 'inactive');
    this.#links.selectAll('path.link')
      .classed('link-wizard-visited', (l) => Boolean(trail?.linkMarks(l.source.data.id, l.target.data.id).visited))
      .classed('link-wizard-current', (l) => Boolean(trail?.linkMarks(l.source.data.id, l.target.data.id).current));
  }

  // Dims every link but those up the chain of `d`'s ancestors, whose nodes are marked connected.
  markChain(d) {
    const chain = new Set(d.ancestors().map((a) => a.data.id));
    this.#links.selectAll('path.link').classed('link-dimmed', true).classed('link-active', (l) => chain.has(l.target.data.id));
    this.#nodes.selectAll('g.node').classed('is-hover-connected', (n) => chain.has(n.data.id) && n !== d);
  }

  clearChain() {
    this.#links.selectAll('path.link').classed('link-dimmed', false).classed('link-active', false);
    this.#nodes.selectAll('g.node').classed('is-hover-connected', false);
  }

  unmarkFresh() {
    this.#nodes.selectAll('g.node').classed('is-ai-fresh', false);
    this.#links.selectAll('path.link').classed('link-ai-fresh', false);
  }
}

// An element type's own icon (an image, an image tag or SVG markup), else the kind's glyph.
function iconFor(node, definitions) {
  const definition = node.elementType ? elementDefinitionFor(definitions, node.elementType) : null;
  const icon = String(definition?.icon ?? '').trim();
  if (/^data:image\/(png|jpeg|gif|webp|svg\+xml)[;,]/i.test(icon)) return { image: icon };
  const tag = /^<img\b[^>]*\ssrc=["'](data:image\/[^"']+)["']/i.exec(icon);
  if (tag) return { image: tag[1] };
  if (icon.startsWith('<svg')) return { image: svgDataUrl(icon) };
  return { glyph: iamNodeKind(node.type).glyph };
}

function nodeColour(node, definitions) {
  const tone = nodeTone(node);
  if (tone) return `var(--ui-element-${tone})`;
  const definition = node.elementType ? elementDefinitionFor(definitions, node.elementType) : null;
  if (definition?.icon) return iamNodeKind('NODE').color;
  return iamNodeKind(node.type).color;
}

function drawNode(d, element, { definitions, tx }) {
  const node = d.data;
  const g = select(element);
  const tone = nodeTone(node);
  g.classed('tone-question', tone === 'question').classed('tone-agreement', tone === 'agreement');
  g.attr('data-node-id', node.id).style('--node-color', nodeColour(node, definitions));
  const icon = iconFor(node, definitions);
  const slot = g.select('g.iam-node-icon');
  if (slot.attr('data-icon') !== (icon.image ?? icon.glyph)) {
    slot.attr('data-icon', icon.image ?? icon.glyph).selectAll('*').remove();
    if (icon.image) slot.append('image').attr('href', icon.image).attr('x', -99).attr('y', -9).attr('width', 18).attr('height', 18);
    else slot.append('g').attr('transform', 'translate(-99,-9) scale(0.75)').html(icon.glyph);
  }
  g.select('.iam-node-title').text(nodeTitle(node, tx));
  g.select('.iam-node-sub').text(nodeSubtext(node));
  g.select('.iam-node-count').text(d.hidden ? `(${d.hidden})` : '');
}
